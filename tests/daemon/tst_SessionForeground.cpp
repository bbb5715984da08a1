// Every client of a session learns what runs in its terminal's foreground: the program by the name
// it was started by (not the kernel's 15-byte short name), or the shell itself, and whether what is
// typed is echoed. A client that attaches later learns the state as it stands.
#include "DaemonRig.h"
#include "Transcript.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

const QString kId = QStringLiteral("f");

struct Notice {
    qint64 pid = 0;
    QString program;
    bool echo = true;
};

std::optional<Notice> noticeOf(const ServerMessage &m)
{
    if (m.type != QLatin1String("session_foreground") || m.id != kId || !m.pid || !m.program || !m.echo)
        return std::nullopt;
    return Notice{*m.pid, *m.program, *m.echo};
}

QString describe(const Notice &n, qint64 shell)
{
    return QStringLiteral("[%1] %2 %3")
        .arg(n.program, n.pid == shell ? QStringLiteral("shell's pid") : QString::number(n.pid),
             n.echo ? QStringLiteral("echo") : QStringLiteral("no echo"));
}

// Reads until a notice for the session satisfies `accept`; every notice seen is kept in `seen`.
std::optional<Notice> waitForNotice(DaemonConnection &c,
                                    const std::function<bool(const Notice &)> &accept,
                                    QList<Notice> *seen = nullptr)
{
    std::optional<Notice> found;
    c.waitFor(
        [&](const ServerMessage &m) {
        const std::optional<Notice> n = noticeOf(m);
        if (n && seen)
            seen->append(*n);
        if (n && accept(*n))
            found = n;
        return found.has_value();
        },
        kWait);
    return found;
}

} // namespace

class tst_SessionForeground : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void foregroundReachesFreshAndAdoptedClients_data();
    void foregroundReachesFreshAndAdoptedClients();

private:
    std::unique_ptr<DaemonRig> m_rig;
};

void tst_SessionForeground::init()
{
    m_rig = std::make_unique<DaemonRig>();
    QVERIFY(m_rig->isReady());
}

void tst_SessionForeground::cleanup()
{
    m_rig.reset();
}

void tst_SessionForeground::foregroundReachesFreshAndAdoptedClients_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("program"); // empty: the shell itself
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("shellsPid"); // the foreground's pid is the shell's
    QTest::addColumn<QByteArray>("back"); // keys that end it
    QTest::addColumn<QString>("then"); // "prompt", "ended", or "" (still running)

    QTest::newRow("sleep") << QByteArray("sleep 100") << "sleep" << true << false << QByteArray("\x03")
                           << "prompt";
    // Raw mode: it draws what is typed itself, so it counts as echoing.
    QTest::newRow("vim") << QByteArray("vim -u NONE -i NONE -N -n") << "vim" << true << false
                         << QByteArray("\x1b:qa!\r") << "prompt";
    QTest::newRow("a name past the kernel's 15 bytes")
        << QByteArray("./sleep-named-past-fifteen-bytes 100") << "sleep-named-past-fifteen-bytes" << true
        << false << QByteArray("\x03") << "prompt";
    QTest::newRow("a script run by bash")
        << QByteArray("bash script.sh") << "bash" << true << false << QByteArray("\x03") << "prompt";
    QTest::newRow("a pipeline") << QByteArray("sleep 100 | cat") << "sleep" << true << false
                                << QByteArray("\x03") << "prompt";
    QTest::newRow("a pipeline whose first program ended")
        << QByteArray("true | sleep 100") << "sleep" << true << false << QByteArray("\x03") << "prompt";
    QTest::newRow("a job put in the background at the prompt")
        << QByteArray("sleep 100 &") << "" << true << true << QByteArray() << "";
    QTest::newRow("the shell replaced by exec")
        << QByteArray("exec sleep 100") << "sleep" << true << true << QByteArray("\x03") << "ended";
    QTest::newRow("the shell reading a secret")
        << QByteArray("read -s secret") << "" << false << true << QByteArray("hidden\r") << "prompt";
    QTest::newRow("a program reading a secret")
        << QByteArray("sh -c 'stty -echo; read x; stty echo'") << "sh" << false << false
        << QByteArray("hidden\r") << "prompt";
}

void tst_SessionForeground::foregroundReachesFreshAndAdoptedClients()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, program);
    QFETCH(bool, echo);
    QFETCH(bool, shellsPid);
    QFETCH(QByteArray, back);
    QFETCH(QString, then);

    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    QVERIFY(QFile::link(sleep, m_rig->dir.file(QStringLiteral("sleep-named-past-fifteen-bytes"))));
    QFile script(m_rig->dir.file(QStringLiteral("script.sh")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("sleep 100\necho after\n");
    script.close();

    // A fresh session is told its shell is in the foreground when it is made.
    DaemonConnection fresh;
    QVERIFY(fresh.connect(m_rig->socket()));
    QMap<QString, QString> environment = m_rig->environment();
    environment[QStringLiteral("SHELL")] = QStringLiteral("/bin/bash");
    QVERIFY(fresh.send(ClientMessage::createSession(kId, environment)));
    const std::optional<Notice> first = waitForNotice(fresh, [](const Notice &) { return true; });
    QVERIFY(first);
    const pid_t shell = shellPid(fresh, kId);
    QVERIFY(shell > 0);
    QCOMPARE(describe(*first, shell), describe({shell, QString(), true}, shell));

    const Notice expected{shellsPid ? shell : -1, program, echo};
    const auto matches = [&](const Notice &n) {
        return n.program == program && n.echo == echo && (n.pid == shell) == shellsPid;
    };
    QVERIFY(type(fresh, kId, command + '\n'));
    QList<Notice> seen;
    if (program.isEmpty() && echo) {
        // Nothing changes: no notice arrives before a marker printed after the command.
        QVERIFY(type(fresh, kId, "echo mark$((6*7))\n"));
        QByteArray output;
        QVERIFY(fresh.waitFor(
            [&](const ServerMessage &m) {
            if (const std::optional<Notice> n = noticeOf(m))
                seen.append(*n);
            if (m.type == QLatin1String("session_output") && m.id == kId && m.data)
                output.append(*m.data);
            return output.contains("mark42");
            },
            kWait));
        QVERIFY2(seen.isEmpty(), qPrintable(seen.isEmpty() ? QString() : describe(seen.first(), shell)));
    } else {
        QVERIFY2(waitForNotice(fresh, matches, &seen),
                 qPrintable(QStringLiteral("wanted %1, last seen %2")
                                .arg(describe(expected, shell), seen.isEmpty()
                                                                    ? QStringLiteral("(none)")
                                                                    : describe(seen.last(), shell))));
    }

    // A client that comes later (the app restarted) is told the state as it stands.
    DaemonConnection adopting;
    QVERIFY(adopting.connect(m_rig->socket()));
    QVERIFY(adopting.send(ClientMessage::resize(kId, 80, 24)));
    const std::optional<Notice> adopted = waitForNotice(adopting, [](const Notice &) { return true; });
    QVERIFY(adopted);
    QVERIFY2(matches(*adopted), qPrintable(describe(*adopted, shell)));
    const auto listed = adopting.list();
    QVERIFY(listed && listed->size() == 1);
    QVERIFY2(matches({listed->first().pid, listed->first().program, listed->first().echo}),
             qPrintable(
                 describe({listed->first().pid, listed->first().program, listed->first().echo}, shell)));

    if (then.isEmpty())
        return;
    QVERIFY(type(fresh, kId, back));
    if (then == QLatin1String("ended")) {
        Transcript t;
        QVERIFY(watch(fresh, kId, t, kWait, ended));
        return;
    }
    // Back at the prompt: the shell itself again, echoing.
    const auto atPrompt = [&](const Notice &n) {
        return n.program.isEmpty() && n.echo && n.pid == shell;
    };
    QVERIFY(waitForNotice(fresh, atPrompt));
    QVERIFY(waitForNotice(adopting, atPrompt));
}

QTEST_GUILESS_MAIN(tst_SessionForeground)
#include "tst_SessionForeground.moc"
