// Real programs on a pseudo-terminal, driven through the engine: their output is fed in, keys
// typed through the engine's encoder go back, and the screen is read as a user would see it.
#include "terminal/TerminalEngine.h"
#include "TestDirs.h"
#include "TestWaits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <functional>

using namespace wendlark;

namespace {

// One program on a pty, connected to an engine of the same size.
class PtyProgram {
public:
    PtyProgram(int columns, int rows) : engine(columns, rows)
    {
        QObject::connect(&engine, &TerminalEngine::bytesForProgram, &engine,
                         [this](const QByteArray &b) {
            if (m_master >= 0)
                (void)::write(m_master, b.constData(), size_t(b.size()));
        });
    }
    ~PtyProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    bool start(const QStringList &argv, const QString &home)
    {
        struct winsize size = {};
        size.ws_col = ushort(engine.columns());
        size.ws_row = ushort(engine.rows());
        QList<QByteArray> args;
        for (const QString &a : argv)
            args << a.toLocal8Bit();
        QList<QByteArray> env{
            "TERM=xterm-256color", "LANG=C.UTF-8",   "LC_ALL=C.UTF-8", "HOME=" + home.toLocal8Bit(),
            "PATH=/usr/bin:/bin",  "LESSHISTFILE=-", "PS1=$ "};
        std::vector<char *> argp, envp;
        for (QByteArray &a : args)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            ::execve(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        if (m_pid < 0)
            return false;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Feeds output until `done` holds; false after `timeoutMs`.
    bool waitFor(const std::function<bool()> &done, int timeoutMs = test::waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            pump(20);
        }
        return true;
    }
    void pump(int waitMs)
    {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return;
        char buffer[65536];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            engine.feed(QByteArrayView(buffer, n));
    }
    void resize(int columns, int rows)
    {
        engine.resize(columns, rows);
        struct winsize size = {};
        size.ws_col = ushort(columns);
        size.ws_row = ushort(rows);
        ::ioctl(m_master, TIOCSWINSZ, &size); // the kernel signals the foreground group
    }
    bool waitForExit(int timeoutMs = test::waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pump(20);
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                pump(0);
                return true;
            }
        }
        return false;
    }

    QString row(int r) const
    {
        QString text = engine.displayedRowText(r);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    }
    // Reads and feeds what the program has written so far.
    bool screenContains(const QString &needle) const
    {
        for (int r = 0; r < engine.rows(); ++r) {
            if (engine.displayedRowText(r).contains(needle))
                return true;
        }
        return false;
    }

    TerminalEngine engine;

private:
    pid_t m_pid = -1;
    int m_master = -1;
};

QString writeNumberedFile(const test::TempDir &dir, int lines)
{
    const QString path = dir.file(QStringLiteral("numbers.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    for (int i = 1; i <= lines; ++i)
        f.write("line " + QByteArray::number(i) + "\n");
    return path;
}

} // namespace

class tst_TerminalPrograms : public QObject {
    Q_OBJECT

private slots:
    void vimUsesAlternateScreenAndCursorKeys();
    void lessPagesAndRedrawsOnResize();
    void bashRunsCommandsAndSetsTitle();
    void readlineEditsClustersAsBashHasThem_data();
    void readlineEditsClustersAsBashHasThem();
};

void tst_TerminalPrograms::vimUsesAlternateScreenAndCursorKeys()
{
    const QString vim = QStandardPaths::findExecutable(QStringLiteral("vim"));
    if (vim.isEmpty())
        QSKIP("vim is not installed");
    test::TempDir dir;
    const QString file = writeNumberedFile(dir, 100);

    PtyProgram p(60, 20);
    p.engine.feed("earlier output\r\n");
    QVERIFY(p.start({vim, "-u", "NONE", "-N", "-n", file}, dir.path()));
    QVERIFY2(p.waitFor([&] { return p.engine.isAlternateScreen() && p.row(0) == "line 1"; }),
             qPrintable(p.row(0)));
    QVERIFY(p.waitFor([&] { return p.row(18) == "line 19"; }));
    QCOMPARE(p.engine.cursorRow(), 0);

    // Cursor keys move (vim asks for application cursor keys; the encoder follows).
    for (int i = 0; i < 3; ++i)
        p.engine.sendKey(TerminalKey::Down);
    p.engine.sendKey(TerminalKey::Right);
    QVERIFY(p.waitFor([&] { return p.engine.cursorRow() == 3 && p.engine.cursorColumn() == 1; }));
    p.engine.sendText(u"x");
    QVERIFY(p.waitFor([&] { return p.row(3) == "lne 4"; }));

    // Paging down redraws the screen further on.
    p.engine.sendText(u"f", ControlModifier);
    QVERIFY(p.waitFor([&] { return p.row(0).startsWith("line 1") && p.row(0) != "line 1"; }));

    p.engine.sendKey(TerminalKey::Escape);
    p.engine.sendText(u":q!");
    p.engine.sendKey(TerminalKey::Enter);
    QVERIFY(p.waitForExit());
    QVERIFY(!p.engine.isAlternateScreen());
    QCOMPARE(p.row(0), QStringLiteral("earlier output"));
}

void tst_TerminalPrograms::lessPagesAndRedrawsOnResize()
{
    const QString less = QStandardPaths::findExecutable(QStringLiteral("less"));
    if (less.isEmpty())
        QSKIP("less is not installed");
    test::TempDir dir;
    const QString file = writeNumberedFile(dir, 200);

    PtyProgram p(50, 12);
    QVERIFY(p.start({less, file}, dir.path()));
    QVERIFY(p.waitFor([&] { return p.row(0) == "line 1" && p.row(10) == "line 11"; }));
    QVERIFY(p.engine.isAlternateScreen());

    p.engine.sendText(u" "); // one page on
    QVERIFY2(p.waitFor([&] { return p.row(0) == "line 12"; }), qPrintable(p.row(0)));
    p.engine.sendKey(TerminalKey::Up);
    QVERIFY(p.waitFor([&] { return p.row(0) == "line 11"; }));

    // A taller terminal shows more lines; less redraws them from its current top line.
    p.resize(50, 20);
    QVERIFY2(p.waitFor([&] { return p.row(0) == "line 11" && p.row(18) == "line 29"; }),
             qPrintable(p.row(0) + " / " + p.row(18)));

    p.engine.sendText(u"q");
    QVERIFY(p.waitForExit());
    QVERIFY(!p.engine.isAlternateScreen());
}

void tst_TerminalPrograms::bashRunsCommandsAndSetsTitle()
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        QSKIP("bash is not installed");
    test::TempDir dir;
    PtyProgram p(60, 10);
    QVERIFY(p.start({bash, "--norc", "--noprofile", "-i"}, dir.path()));
    QVERIFY(p.waitFor([&] { return p.row(p.engine.cursorRow()).startsWith("$"); }));

    p.engine.sendText(u"echo answer-$((6*7)); printf '\\033]2;from bash\\007'");
    p.engine.sendKey(TerminalKey::Enter);
    QVERIFY(p.waitFor([&] { return p.screenContains("answer-42"); }));
    QVERIFY(p.waitFor([&] { return p.engine.title() == "from bash"; }));

    // Line editing with cursor keys: recall the command and change it.
    p.engine.sendKey(TerminalKey::Up);
    p.engine.sendKey(TerminalKey::Home);
    p.engine.sendText(u"true; ");
    p.engine.sendKey(TerminalKey::Enter);
    QVERIFY(p.waitFor([&] {
        int count = 0;
        for (int r = 0; r < p.engine.rows(); ++r)
            count += p.row(r) == "answer-42";
        return count == 2;
    }));

    p.engine.sendText(u"exit");
    p.engine.sendKey(TerminalKey::Enter);
    QVERIFY(p.waitForExit());
}

// A line with a flag (two regional indicators) and a family (three people joined by ZWJ), edited
// in bash's readline: the line the engine shows must be the line bash holds. Readline counts
// columns with wcwidth, which the engine follows unless the program turns on mode 2027; with it
// on, a cluster takes its own width and readline's arithmetic no longer matches, so only edits
// that keep readline's columns right are asked of it there.
void tst_TerminalPrograms::readlineEditsClustersAsBashHasThem_data()
{
    QTest::addColumn<bool>("clusterMode");
    QTest::addColumn<QString>("keys"); // L left, R right, H home, B backspace, D delete
    QTest::addColumn<QString>("expected");

    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString man = QStringLiteral("\U0001F468"), woman = QStringLiteral("\U0001F469");
    const QString girl = QStringLiteral("\U0001F467"), zwj = QStringLiteral("\u200D");
    const QString family = man + zwj + woman + zwj + girl;
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    QTest::newRow("back over both, forward over the flag, rub out its second half")
        << false << QStringLiteral("LLLLLLLRRB") << a + flag.left(2) + b + family + c;
    QTest::newRow("rub out the family's last person")
        << false << QStringLiteral("LB") << a + flag + b + man + zwj + woman + zwj + c;
    QTest::newRow("delete the flag's first half from the start")
        << false << QStringLiteral("HRD") << a + flag.mid(2) + b + family + c;
    // Readline moves back over a cluster by its wcwidth columns, which are not the cluster's own
    // once mode 2027 is on: it can follow only over plain letters after the clusters.
    QTest::newRow("cluster mode: over the last letter and back, rub it out")
        << true << QStringLiteral("LRB") << a + flag + b + family;
}

void tst_TerminalPrograms::readlineEditsClustersAsBashHasThem()
{
    QFETCH(bool, clusterMode);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        QSKIP("bash is not installed");
    test::TempDir dir;
    const QString answer = dir.file(QStringLiteral("line"));
    PtyProgram p(60, 10);
    QVERIFY(p.start({bash, "--norc", "--noprofile", "-i"}, dir.path()));
    QVERIFY(p.waitFor([&] { return p.row(p.engine.cursorRow()) == "$"; }));

    // Control-T has bash write its cursor and line, untouched, to a file. The new prompt tells
    // this line's end from the first prompt: keys sent while bash still runs `clear` would meet
    // the terminal's line editing, where the Backspace rubs out the key before it.
    p.engine.sendText(QStringLiteral("bind -x '\"\\C-t\": printf \"%s:%s\" \"$READLINE_POINT\" "
                                     "\"$READLINE_LINE\" >%1'; PS1='% '; clear")
                          .arg(answer));
    p.engine.sendKey(TerminalKey::Enter);
    if (clusterMode) {
        p.engine.sendText(u"printf '\\033[?2027h'; clear");
        p.engine.sendKey(TerminalKey::Enter);
    }
    QVERIFY(p.waitFor([&] {
        return p.engine.isGraphemeClusterMode() == clusterMode && p.row(0) == "%" && p.row(1).isEmpty()
            && p.engine.cursorRow() == 0;
    }));

    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    p.engine.sendText(QStringLiteral("a") + flag + QStringLiteral("b") + family + QStringLiteral("c"));
    for (const QChar key : keys) {
        switch (key.unicode()) {
        case 'L': p.engine.sendKey(TerminalKey::Left); break;
        case 'R': p.engine.sendKey(TerminalKey::Right); break;
        case 'H': p.engine.sendKey(TerminalKey::Home); break;
        case 'B': p.engine.sendKey(TerminalKey::Backspace); break;
        case 'D': p.engine.sendKey(TerminalKey::Delete); break;
        }
    }
    p.engine.sendText(u"t", ControlModifier);
    QVERIFY(p.waitFor([&] { return QFileInfo(answer).size() > 0; }));

    QFile file(answer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray said = file.readAll();
    const qsizetype colon = said.indexOf(':');
    const QByteArray line = said.mid(colon + 1);
    const qsizetype point = said.left(colon).toInt(); // in characters
    QCOMPARE(QString::fromUtf8(line), expected);

    // The cursor where readline put it: its column counted as readline counts it, unless the
    // clusters take their own widths.
    int column = 2 + 1 + 2 + 1 + 2; // the prompt, a, the flag, b, the family
    if (!clusterMode) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        const std::wstring wide = QString::fromUtf8(line).toStdWString().substr(0, size_t(point));
        column = 2 + ::wcswidth(wide.c_str(), wide.size());
    }
    // Bash hides the line while the binding runs and draws it again after.
    const QString shown = QStringLiteral("% ") + expected;
    (void)p.waitFor([&] { return p.row(0) == shown && p.engine.cursorColumn() == column; });
    QCOMPARE(p.row(0), shown);
    QCOMPARE(p.engine.cursorColumn(), column);
}

QTEST_GUILESS_MAIN(tst_TerminalPrograms)
#include "tst_TerminalPrograms.moc"
