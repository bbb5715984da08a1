// A tab whose daemon accepts its connection but does not answer for a while (stopped with
// SIGSTOP, as a debugger or a frozen machine does it), against the real daemon behind a recording
// proxy. The tab's start goes on without the daemon's answer; what it decides from that answer
// waits for it, however long it takes.

#include "DaemonProcess.h"
#include "models/ShellLine.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "RecordingProxy.h"
#include "terminal/TerminalEngine.h"
#include "TestDirs.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

class tst_SilentDaemon : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theRestoreWaitsForTheAnswerAndTypedKeysFollowIt_data();
    void theRestoreWaitsForTheAnswerAndTypedKeysFollowIt();

private:
    std::unique_ptr<TerminalSession> makeSession();
    static QStringList screenLines(const TerminalSession &session);
    void stopDaemon();
    void continueDaemon();

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<RecordingProxy> m_proxy;
    QString m_proxySocket;
    bool m_stopped = false;
};

void tst_SilentDaemon::init()
{
    m_dir = std::make_unique<TempDir>();
    const QString daemonSocket = m_dir->file(QStringLiteral("d.sock"));
    m_proxySocket = m_dir->file(QStringLiteral("p.sock"));
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(daemonSocket, m_dir->file(QStringLiteral("d.log"))));
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(m_proxySocket, daemonSocket));
    qputenv("HOME", m_dir->path().toLocal8Bit());
    usePlainShell();
}

void tst_SilentDaemon::cleanup()
{
    if (m_stopped)
        continueDaemon();
    m_proxy.reset();
    m_daemon.reset();
    m_dir.reset();
}

std::unique_ptr<TerminalSession> tst_SilentDaemon::makeSession()
{
    TerminalSession::Options options;
    options.gridSize = {200, 24};
    options.font = TerminalSession::resolveFont(QStringLiteral("DejaVu Sans Mono"), 13);
    options.endpoint = {m_proxySocket, nullptr};
    return std::make_unique<TerminalSession>(options);
}

QStringList tst_SilentDaemon::screenLines(const TerminalSession &session)
{
    QStringList lines;
    for (int row = 0; row < session.engine().rows(); ++row)
        lines.append(session.engine().displayedRowText(row).trimmed());
    return lines;
}

void tst_SilentDaemon::stopDaemon()
{
    QCOMPARE(::kill(m_daemon->pid(), SIGSTOP), 0);
    m_stopped = true;
}

void tst_SilentDaemon::continueDaemon()
{
    QCOMPARE(::kill(m_daemon->pid(), SIGCONT), 0);
    m_stopped = false;
}

void tst_SilentDaemon::theRestoreWaitsForTheAnswerAndTypedKeysFollowIt_data()
{
    QTest::addColumn<bool>("shellOutlivedItsConnection");
    QTest::newRow("a new shell goes back to the tab's directory") << false;
    QTest::newRow("a shell that outlived its connection is typed nothing") << true;
}

// The daemon is stopped before the tab starts (or restarts) and goes on only after a line was
// typed into the tab, so any answer the tab acted on before that would have been made up: a
// shell that still runs would be taken for a new one and get the directory typed into whatever
// it runs.
void tst_SilentDaemon::theRestoreWaitsForTheAnswerAndTypedKeysFollowIt()
{
    QFETCH(bool, shellOutlivedItsConnection);
    auto session = makeSession();
    QString typed;
    QString expected;
    if (shellOutlivedItsConnection) {
        session->startProcessIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
        // cat shows each line that reaches it under the line the terminal echoed.
        session->send(QStringLiteral("cd /etc; echo mark$((6*7)); exec cat\r"));
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("mark42")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory(),
                                  std::optional<QString>(QStringLiteral("/etc")), 10000);
        session->clearScreenAndScrollback();
        m_proxy->clear();
        stopDaemon();
        m_proxy->cutConnections();
        // The tab names its shell again on a new connection by itself; the daemon answers later.
        QTRY_VERIFY(m_proxy->types().contains(QStringLiteral("create_session")));
        typed = QStringLiteral("after$((1))");
        expected = typed;
    } else {
        const QString directory = m_dir->file(QStringLiteral("back here"));
        QVERIFY(QDir().mkpath(directory));
        session->setRestoreDirectory(directory);
        stopDaemon();
        session->startProcessIfNeeded();
        typed = QStringLiteral("echo \"[$PWD]\"");
        expected = QLatin1Char('[') + directory + QLatin1Char(']');
    }
    QVERIFY(session->processStarted() && session->isAlive());
    session->send(typed + QLatin1Char('\r'));
    continueDaemon();

    if (shellOutlivedItsConnection) {
        QTRY_VERIFY2_WITH_TIMEOUT(screenLines(*session).count(expected) == 2,
                                  qPrintable(screenLines(*session).join(u'\n')), 10000);
        for (const ClientMessage &message : m_proxy->messages())
            QVERIFY2(!message.data.value_or(QByteArray()).contains("cd -- "), message.data->constData());
        QCOMPARE(session->currentDirectory(), std::optional<QString>(QStringLiteral("/etc")));
        return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(screenLines(*session).join(u'\n').contains(expected),
                              qPrintable(screenLines(*session).join(u'\n')), 10000);
    // The way back went first, and the line typed meanwhile arrived whole after it.
    QList<QByteArray> inputs;
    for (const ClientMessage &message : m_proxy->messages()) {
        if (message.type == QLatin1String("session_input"))
            inputs.append(message.data.value_or(QByteArray()));
    }
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs.at(0), ShellLine::directoryChangeLine(m_dir->file(QStringLiteral("back here"))));
    QCOMPARE(inputs.at(1), (typed + QLatin1Char('\r')).toUtf8());
}

QTEST_MAIN(tst_SilentDaemon)
#include "tst_SilentDaemon.moc"
