// A tab keeps its own status and its typed mark. It reads its screen again when its output, its
// scroll position, its size or its foreground program changes, at most once an interval, and no
// poll runs anywhere here; only what the user typed marks it typed-in, and typing alone makes no
// tab busy. Real shells of the real daemon,
// through a recording proxy.

#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "RecordingProxy.h"
#include "terminal/TerminalEngine.h"
#include "TestDirs.h"
#include "TestWaits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

// A program's question on the bottom row, as printf in a script writes it.
const QByteArray question = "\\033[2J\\033[999;1HReplace the file? [y/n] ";

} // namespace

class tst_SessionStatus : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyWhatTheUserTypedMarksTheTab_data();
    void onlyWhatTheUserTypedMarksTheTab();
    void aQuestionInNewOutputIsReadWithoutAnyPoll();
    void aBurstOfOutputIsReadAtMostOncePerInterval();

private:
    // A tab whose shell shows its prompt, nothing typed into it yet; none if it never does.
    std::unique_ptr<TerminalSession> startedSession();
    // The path of a script of `text` in the test's folder.
    QString script(const QString &name, const QByteArray &text) const;
    static QString screenText(const TerminalSession &session);
    // The session_input requests sent for `session`.
    int inputsOf(const TerminalSession &session) const;

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<RecordingProxy> m_proxy;
};

void tst_SessionStatus::init()
{
    m_dir = std::make_unique<TempDir>();
    const QString daemonSocket = m_dir->file(QStringLiteral("d.sock"));
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(daemonSocket, m_dir->file(QStringLiteral("d.log"))));
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(m_dir->file(QStringLiteral("p.sock")), daemonSocket));
    qputenv("HOME", m_dir->path().toLocal8Bit());
    usePlainShell();
}

void tst_SessionStatus::cleanup()
{
    m_proxy.reset();
    m_daemon.reset();
    m_dir.reset();
}

std::unique_ptr<TerminalSession> tst_SessionStatus::startedSession()
{
    TerminalSession::Options options;
    options.gridSize = {80, 24};
    options.endpoint = {m_dir->file(QStringLiteral("p.sock")), nullptr};
    auto session = std::make_unique<TerminalSession>(options);
    session->startProcessIfNeeded();
    if (!QTest::qWaitFor([&] { return screenText(*session).contains(QLatin1Char('$')); }, waitMs))
        return nullptr;
    return session;
}

QString tst_SessionStatus::script(const QString &name, const QByteArray &text) const
{
    const QString path = m_dir->file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

QString tst_SessionStatus::screenText(const TerminalSession &session)
{
    const TerminalEngine &engine = session.engine();
    QStringList rows;
    for (int row = 0; row < engine.rows(); ++row)
        rows.append(engine.displayedRowText(row));
    return rows.join(QLatin1Char('\n'));
}

int tst_SessionStatus::inputsOf(const TerminalSession &session) const
{
    int inputs = 0;
    for (const auto &record : m_proxy->records())
        inputs += record.message.type == "session_input" && record.message.id == session.idText();
    return inputs;
}

void tst_SessionStatus::onlyWhatTheUserTypedMarksTheTab_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("typed");
    QTest::newRow("a key") << "key" << true;
    QTest::newRow("a paste") << "paste" << true;
    QTest::newRow("the terminal's answer to a question of the program") << "cursor report" << false;
    QTest::newRow("a focus report") << "focus report" << false;
    QTest::newRow("a mouse report") << "mouse report" << false;
}

// Whatever floor the bytes pass through, the tab marks itself as they reach its shell, and only
// for what the user typed: a program that asks where the cursor is makes no tab "typed-in", whose
// close would then ask first.
void tst_SessionStatus::onlyWhatTheUserTypedMarksTheTab()
{
    QFETCH(QString, input);
    QFETCH(bool, typed);
    const std::unique_ptr<TerminalSession> session = startedSession();
    QVERIFY(session);
    QVERIFY(!session->hasTyped());
    TerminalEngine &engine = session->engine();
    const int before = inputsOf(*session);

    if (input == u"key") {
        engine.sendKey(TerminalKey::Enter);
    } else if (input == u"paste") {
        engine.paste(QStringLiteral("echo pasted"));
    } else if (input == u"cursor report") {
        engine.feed("\x1b[6n");
    } else if (input == u"focus report") {
        engine.feed("\x1b[?1004h");
        engine.setFocused(true);
    } else {
        engine.feed("\x1b[?1000h");
        engine.mouseButton(0, 0, 1, true, NoModifier);
    }
    // Each reached the shell.
    QTRY_VERIFY_WITH_TIMEOUT(inputsOf(*session) > before, waitMs);
    QCOMPARE(session->hasTyped(), typed);
    // Typing at the shell's prompt runs nothing: the tab stays idle, and its close asks nothing.
    QCOMPARE(session->status(), SessionStatus::idle);
    QVERIFY(!session->closeNeedsQuestion());
}

// A program that waits in silence and then asks: the output from the daemon is all that happens,
// and the tab alone turns itself to attn, then back once the question is answered and gone, and
// idle once the shell is back in the foreground.
void tst_SessionStatus::aQuestionInNewOutputIsReadWithoutAnyPoll()
{
    const std::unique_ptr<TerminalSession> session = startedSession();
    QVERIFY(session);
    const QString go = m_dir->file(QStringLiteral("go"));
    const QString ask = script(QStringLiteral("ask.sh"),
                               "while [ ! -e '" + go.toLocal8Bit()
                                   + "' ]; do sleep 0.05; done\n"
                                     "printf '"
                                   + question
                                   + "'\nread answer\n"
                                     "printf '\\033[2J\\033[H'; echo ANS''WERED\n");
    QVERIFY(!ask.isEmpty());
    session->sendInput("sh " + ask.toLocal8Bit() + "\r");
    // Busy as soon as the daemon says the script, not the shell, is in the foreground.
    QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::live, waitMs);
    QCOMPARE(session->foregroundProgram(), QStringLiteral("sh"));
    // Seen before it asks: the question is news all the same.
    session->setAttnAcknowledged(true);

    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::attn, waitMs);
    QVERIFY(!session->attnAcknowledged());

    int taken = 0;
    connect(session.get(), &TerminalSession::questionTaken, session.get(), [&] { ++taken; });
    session->sendInput("y\r");
    QTRY_VERIFY_WITH_TIMEOUT(screenText(*session).contains(QLatin1String("ANSWERED")), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(taken, 1, waitMs);
    // The script ended: back at the shell's prompt the tab is idle again.
    QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::idle, waitMs);
}

// A program that asks and takes the question back every 20 ms for over a second: the tab reads
// its screen at most once an interval (each status change is one reading that found a change),
// and reads the end of the burst.
void tst_SessionStatus::aBurstOfOutputIsReadAtMostOncePerInterval()
{
    QElapsedTimer clock;
    QList<qint64> changes;
    const std::unique_ptr<TerminalSession> session = startedSession();
    QVERIFY(session);
    const QString burst = script(QStringLiteral("burst.sh"),
                                 "i=0\nwhile [ $i -lt 40 ]; do\n"
                                 "  printf '"
                                     + question
                                     + "'; sleep 0.02\n"
                                       "  printf '\\033[2J\\033[999;1Hworking'; sleep 0.02\n"
                                       "  i=$((i+1))\ndone\n"
                                       "printf '\\033[2J\\033[999;1HLAST Replace the file? [y/n] '\n"
                                       "read answer\n");
    QVERIFY(!burst.isEmpty());
    session->sendInput("sh " + burst.toLocal8Bit() + "\r");
    clock.start();
    connect(session.get(), &TerminalSession::statusChanged, this,
            [&] { changes.append(clock.nsecsElapsed()); });

    QTRY_VERIFY_WITH_TIMEOUT(screenText(*session).contains(QLatin1String("LAST Replace"))
                                 && session->status() == SessionStatus::attn,
                             waitMs);
    const qint64 interval = qint64(TerminalSession::statusIntervalMs) * 1000 * 1000;
    for (qsizetype i = 1; i < changes.size(); ++i) {
        QVERIFY2(changes.at(i) - changes.at(i - 1) >= interval,
                 qPrintable(QStringLiteral("changes %1 and %2 %3 ms apart")
                                .arg(i - 1)
                                .arg(i)
                                .arg(double(changes.at(i) - changes.at(i - 1)) / 1e6)));
    }
}

QTEST_MAIN(tst_SessionStatus)
#include "tst_SessionStatus.moc"
