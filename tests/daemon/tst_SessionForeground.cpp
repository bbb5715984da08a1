// Every client of a session learns what runs in its terminal's foreground: the program by the name
// it was started by (not the kernel's 15-byte short name), or the shell itself, whether what is
// typed is echoed, and whether the terminal hands over whole lines (a `read`) or keys one by one
// (the shell's line editor, vim). A client that attaches later learns the state as it stands.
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
    bool canonical = true;
};

std::optional<Notice> noticeOf(const ServerMessage &m)
{
    if (m.type != QLatin1String("session_foreground") || m.id != kId || !m.pid || !m.program || !m.echo
        || !m.canonical)
        return std::nullopt;
    return Notice{*m.pid, *m.program, *m.echo, *m.canonical};
}

QString describe(const Notice &n, qint64 shell)
{
    return QStringLiteral("[%1] %2 %3 %4")
        .arg(n.program, n.pid == shell ? QStringLiteral("shell's pid") : QString::number(n.pid),
             n.echo ? QStringLiteral("echo") : QStringLiteral("no echo"),
             n.canonical ? QStringLiteral("lines") : QStringLiteral("keys"));
}

// The shell at its prompt: its line editor takes keys one by one and draws them itself.
bool atPrompt(const Notice &n, qint64 shell)
{
    return n.program.isEmpty() && n.echo && !n.canonical && n.pid == shell;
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
    QTest::addColumn<QByteArray>("command"); // typed as it is: a line ends with its newline
    QTest::addColumn<QString>("program"); // empty: the shell itself
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("canonical"); // the terminal hands over whole lines
    QTest::addColumn<bool>("shellsPid"); // the foreground's pid is the shell's
    QTest::addColumn<QByteArray>("back"); // keys that end it
    QTest::addColumn<QString>("then"); // "prompt", "ended", or "" (still running)

    QTest::newRow("sleep") << QByteArray("sleep 100\n") << "sleep" << true << true << false
                           << QByteArray("\x03") << "prompt";
    // Raw mode: it draws what is typed itself, so it counts as echoing.
    QTest::newRow("vim") << QByteArray("vim -u NONE -i NONE -N -n\n") << "vim" << true << false << false
                         << QByteArray("\x1b:qa!\r") << "prompt";
    QTest::newRow("a name past the kernel's 15 bytes")
        << QByteArray("./sleep-named-past-fifteen-bytes 100\n") << "sleep-named-past-fifteen-bytes"
        << true << true << false << QByteArray("\x03") << "prompt";
    QTest::newRow("a script run by bash") << QByteArray("bash script.sh\n") << "bash" << true << true
                                          << false << QByteArray("\x03") << "prompt";
    QTest::newRow("a pipeline") << QByteArray("sleep 100 | cat\n") << "sleep" << true << true << false
                                << QByteArray("\x03") << "prompt";
    QTest::newRow("a pipeline whose first program ended")
        << QByteArray("true | sleep 100\n") << "sleep" << true << true << false << QByteArray("\x03")
        << "prompt";
    QTest::newRow("a job put in the background at the prompt")
        << QByteArray("sleep 100 &\n") << "" << true << false << true << QByteArray() << "";
    QTest::newRow("a command holding a question typed at the prompt, not run")
        << QByteArray("read -p 'Continue? [y/N] ' a") << "" << true << false << true << QByteArray()
        << "";
    QTest::newRow("the shell replaced by exec") << QByteArray("exec sleep 100\n") << "sleep" << true
                                                << true << true << QByteArray("\x03") << "ended";
    QTest::newRow("the shell's own read") << QByteArray("read -p 'Continue? [y/N] ' answer\n") << ""
                                          << true << true << true << QByteArray("y\r") << "prompt";
    QTest::newRow("the shell reading a secret") << QByteArray("read -s secret\n") << "" << false << true
                                                << true << QByteArray("hidden\r") << "prompt";
    QTest::newRow("a program reading a secret")
        << QByteArray("sh -c 'stty -echo; read x; stty echo'\n") << "sh" << false << true << false
        << QByteArray("hidden\r") << "prompt";
}

void tst_SessionForeground::foregroundReachesFreshAndAdoptedClients()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, program);
    QFETCH(bool, echo);
    QFETCH(bool, canonical);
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
    QCOMPARE(first->program, QString());
    QCOMPARE(first->pid, shell);
    const auto prompt = [shell](const Notice &n) { return atPrompt(n, shell); };
    QVERIFY(prompt(*first) || waitForNotice(fresh, prompt));

    const Notice expected{shellsPid ? shell : -1, program, echo, canonical};
    const auto matches = [&](const Notice &n) {
        return n.program == program && n.echo == echo && n.canonical == canonical
            && (n.pid == shell) == shellsPid;
    };
    QVERIFY(type(fresh, kId, command));
    QList<Notice> seen;
    if (atPrompt(expected, shellsPid ? shell : 0)) {
        // Nothing changes: no notice arrives before a marker printed after the command. The
        // marker's line goes before what stands typed, which then runs as its comment.
        QVERIFY(type(fresh, kId,
                     "\x01"
                     "echo mark$((6*7)) # \n"));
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
    const DaemonSessionInfo &info = listed->first();
    const Notice inList{info.pid, info.program, info.echo, info.canonical};
    QVERIFY2(matches(inList), qPrintable(describe(inList, shell)));

    if (then.isEmpty())
        return;
    QVERIFY(type(fresh, kId, back));
    if (then == QLatin1String("ended")) {
        Transcript t;
        QVERIFY(watch(fresh, kId, t, kWait, ended));
        return;
    }
    // Back at the prompt: the shell's line editor again.
    QVERIFY(waitForNotice(fresh, prompt));
    QVERIFY(waitForNotice(adopting, prompt));
}

QTEST_GUILESS_MAIN(tst_SessionForeground)
#include "tst_SessionForeground.moc"
