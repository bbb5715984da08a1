// A client that comes to a running session (the app restarted, a tab reconnected) is shown the
// session as it stands, and every client learns where each shell is.
#include "DaemonRig.h"
#include "Transcript.h"
#include "terminal/TerminalEngine.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

QString screenTextOf(const TerminalEngine &engine)
{
    QString all;
    for (int row = 0; row < engine.rows(); ++row)
        all += engine.displayedRowText(row) + QLatin1Char('\n');
    return all;
}

// The output one connection receives for a session, fed into a terminal of its own.
struct Viewer {
    Viewer(int columns, int rows) : engine(columns, rows) {}

    // Attaches as the application does, telling the session its size.
    bool attach(const QString &socket, const QString &id, int columns, int rows)
    {
        return connection.connect(socket) && connection.send(ClientMessage::resize(id, columns, rows));
    }
    // Reads until the screen shows `text` anywhere; false on time-out.
    bool waitForScreen(const QString &id, const QString &text)
    {
        return waitUntil(id, [&] { return screenText().contains(text); });
    }
    bool waitUntil(const QString &id, const std::function<bool()> &done)
    {
        Transcript t;
        qsizetype taken = 0;
        return watch(connection, id, t, kWait, [&](const Transcript &seen) {
            const QByteArray fresh = seen.output.sliced(taken);
            taken = seen.output.size();
            engine.feed(fresh);
            output += fresh;
            return done();
        });
    }
    QString screenText() const { return screenTextOf(engine); }

    DaemonConnection connection;
    TerminalEngine engine;
    QByteArray output; // everything received for the session, in order
};

bool waitForDirectory(DaemonConnection &connection, const QString &id, const QString &directory)
{
    return connection.waitFor(
        [&](const ServerMessage &m) {
        return m.type == QLatin1String("session_directory") && m.id == id && m.directory == directory;
        },
        kWait);
}

} // namespace

class tst_SessionReplay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void attachShowsScreenAndScrollbackBeforeNewOutput();
    void fullScreenProgramComesBackDrawn();
    void replayIsBoundedWhateverTheSessionHolds();
    void directoryFollowsTheShellAndItsForegroundProgram();
    void theListNamesTheForegroundProgram();

private:
    std::unique_ptr<DaemonRig> m_rig;
};

void tst_SessionReplay::init()
{
    m_rig = std::make_unique<DaemonRig>();
    QVERIFY(m_rig->isReady());
}

void tst_SessionReplay::cleanup()
{
    m_rig.reset();
}

void tst_SessionReplay::attachShowsScreenAndScrollbackBeforeNewOutput()
{
    const QString id = QStringLiteral("s");
    DaemonConnection first;
    QVERIFY(m_rig->create(first, id));
    QVERIFY(type(first, id,
                 "i=0; while [ $i -lt 1500 ]; do i=$((i+1)); echo \"row $i\"; done;"
                 " printf '\\033[1;31mmark%s\\033[m\\n' $((6*7))\n"));
    QVERIFY(!first.waitForOutput(id, "mark42", kWait).isEmpty());
    first.close();

    // The new client asks for a size of its own; the screen comes at that size.
    Viewer viewer(100, 30);
    QVERIFY(viewer.attach(m_rig->socket(), id, 100, 30));
    QVERIFY(type(viewer.connection, id, "echo new$((6*7))\n"));
    QVERIFY(viewer.waitForScreen(id, QStringLiteral("new42")));

    // What came before the new output already showed the marker.
    const qsizetype newAt = viewer.output.indexOf("new42");
    QVERIFY(newAt > 0);
    TerminalEngine before(100, 30);
    before.feed(viewer.output.first(newAt));
    bool shown = false;
    for (int row = 0; row < before.rows(); ++row)
        shown = shown || before.displayedRowText(row).startsWith(QLatin1String("mark42"));
    QVERIFY(shown);

    const TerminalGrid &grid = viewer.engine.primaryGrid();
    QString lines;
    for (qint64 line = grid.firstLine(); line < grid.endLine(); ++line)
        lines += viewer.engine.lineText(line).trimmed() + QLatin1Char('\n');
    const qsizetype mark = lines.indexOf(QLatin1String("\nmark42\n"));
    const qsizetype fresh = lines.indexOf(QLatin1String("\nnew42\n"));
    QVERIFY2(mark > 0 && fresh > mark, qPrintable(lines.right(400)));
    // At least the last thousand lines the session printed, in order, coloured as printed.
    for (int n = 500; n <= 1500; n += 100)
        QVERIFY2(lines.contains(QStringLiteral("\nrow %1\n").arg(n)), qPrintable(QString::number(n)));
    QVERIFY(lines.indexOf(QLatin1String("\nrow 1499\n")) < lines.indexOf(QLatin1String("\nrow 1500\n")));
    bool red = false;
    for (qint64 line = grid.firstLine(); line < grid.endLine(); ++line) {
        if (viewer.engine.lineText(line).startsWith(QLatin1String("mark42")))
            red = grid.line(line)->cells[0].fg == TerminalColor::indexed(1)
               && grid.line(line)->cells[0].bold;
    }
    QVERIFY(red);
}

void tst_SessionReplay::fullScreenProgramComesBackDrawn()
{
    const QString vim = QStandardPaths::findExecutable(QStringLiteral("vim"));
    if (vim.isEmpty())
        QSKIP("vim is not installed");
    QFile file(m_rig->dir.file(QStringLiteral("notes.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 100; ++i)
        file.write("line " + QByteArray::number(i) + "\n");
    file.close();

    const QString id = QStringLiteral("v");
    Viewer first(80, 24);
    QVERIFY(m_rig->create(first.connection, id));
    QVERIFY(first.connection.send(ClientMessage::resize(id, 80, 24)));
    QVERIFY(type(first.connection, id, "exec " + vim.toUtf8() + " -u NONE -i NONE -N -n notes.txt\n"));
    const auto drawn = [](const Viewer &v) {
        return v.screenText().contains(QLatin1String("\"notes.txt\" 100L"))
            && v.engine.displayedRowText(0).trimmed() == QLatin1String("line 1")
            && v.engine.displayedRowText(22).trimmed() == QLatin1String("line 23");
    };
    QVERIFY(first.waitUntil(id, [&] { return drawn(first); }));
    first.connection.close();

    // Attached without a size, so the program is not asked to redraw: what shows is the
    // daemon's alone.
    Viewer second(80, 24);
    second.engine.feed("a terminal that showed something else\r\n");
    QVERIFY(second.connection.connect(m_rig->socket()));
    QVERIFY(second.connection.send(ClientMessage::createSession(id, m_rig->environment())));
    QVERIFY2(second.waitUntil(id, [&] { return drawn(second); }), qPrintable(second.screenText()));
    QVERIFY(second.engine.isAlternateScreen());
    QVERIFY(second.engine.keyModes().applicationCursor == first.engine.keyModes().applicationCursor);
    QCOMPARE(second.engine.cursorRow(), 0);
    QCOMPARE(second.engine.cursorColumn(), 0);

    // And it takes keys where it left off.
    QVERIFY(type(second.connection, id, "Gdd"));
    QVERIFY(second.waitForScreen(id, QStringLiteral("line 99")));
}

void tst_SessionReplay::replayIsBoundedWhateverTheSessionHolds()
{
    // The largest screen a client may ask for, full of cells that each change colour, above a
    // scrollback of the same.
    const QString id = QStringLiteral("big");
    DaemonConnection first;
    QVERIFY(m_rig->create(first, id));
    QVERIFY(first.send(ClientMessage::resize(id, 4096, 4096)));
    QVERIFY(type(first, id,
                 "awk 'BEGIN { for (r = 0; r < 400; r++) { for (c = 0; c < 500; c++)"
                 " printf \"\\033[38;2;%d;%d;7m#\", r % 256, c % 256; print \"\" }"
                 " printf \"\\033[mdone%d\\n\", 6*7 }'\n"));
    QVERIFY(!first.waitForOutput(id, "done42", kWait).isEmpty());
    first.close();

    DaemonConnection second;
    QVERIFY(second.connect(m_rig->socket()));
    QVERIFY(second.send(ClientMessage::resize(id, 4096, 4096)));
    Transcript t;
    watch(second, id, t, 1500);
    // Within its budget (a little more for the tail of modes), and the client is still served.
    QVERIFY2(t.output.size() > 100 * 1000 && t.output.size() <= 2 * 1024 * 1024 + 4096,
             qPrintable(QString::number(t.output.size())));
    QVERIFY(!second.endOfStream());
    const auto list = second.list();
    QVERIFY(list && list->size() == 1);
    TerminalEngine engine(500, 200);
    engine.feed(t.output);
    QVERIFY(screenTextOf(engine).contains(QLatin1String("done42")));
}

void tst_SessionReplay::directoryFollowsTheShellAndItsForegroundProgram()
{
    const QString id = QStringLiteral("d");
    DaemonConnection c;
    QVERIFY(m_rig->create(c, id));
    QVERIFY(type(c, id, "cd /usr/share/doc\n"));
    QVERIFY(waitForDirectory(c, id, QStringLiteral("/usr/share/doc")));
    const auto list = c.list();
    QVERIFY(list && list->size() == 1);
    QCOMPARE(list->first().directory, QStringLiteral("/usr/share/doc"));

    // A program in the foreground counts, where it is; the shell again once it is back.
    QVERIFY(type(c, id, "(cd /var/tmp && echo in$((6*7)) && sleep 30)\n"));
    QVERIFY(waitForDirectory(c, id, QStringLiteral("/var/tmp")));
    QVERIFY(type(c, id, "\x03"));
    QVERIFY(waitForDirectory(c, id, QStringLiteral("/usr/share/doc")));

    // A shell that ends keeps the last directory it was known in.
    QVERIFY(type(c, id, "cd /etc\n"));
    QVERIFY(waitForDirectory(c, id, QStringLiteral("/etc")));
    QVERIFY(type(c, id, "exit\n"));
    Transcript t;
    QVERIFY(watch(c, id, t, kWait, ended));
    const auto after = c.list();
    QVERIFY(after && after->size() == 1);
    QVERIFY(!after->first().alive);
    QCOMPARE(after->first().directory, QStringLiteral("/etc"));
}

// The list names the program in the terminal's foreground, for the question before a close;
// nothing while the shell waits for a command, and nothing for an ended shell.
void tst_SessionReplay::theListNamesTheForegroundProgram()
{
    const QString id = QStringLiteral("p");
    DaemonConnection c;
    QVERIFY(m_rig->create(c, id));
    const auto program = [&] {
        const auto list = c.list();
        return list && list->size() == 1 ? list->first().program : QStringLiteral("(no list)");
    };
    QVERIFY(type(c, id, "echo ready$((6*7))\n"));
    Transcript ready;
    QVERIFY(
        watch(c, id, ready, kWait, [](const Transcript &t) { return t.output.contains("ready42"); }));
    QCOMPARE(program(), QString());
    QVERIFY(type(c, id, "sleep 30\n"));
    QTRY_COMPARE_WITH_TIMEOUT(program(), QStringLiteral("sleep"), kWait);
    QVERIFY(type(c, id, "\x03"));
    QTRY_COMPARE_WITH_TIMEOUT(program(), QString(), kWait);
    QVERIFY(type(c, id, "exit\n"));
    Transcript t;
    QVERIFY(watch(c, id, t, kWait, ended));
    QCOMPARE(program(), QString());
}

QTEST_GUILESS_MAIN(tst_SessionReplay)
#include "tst_SessionReplay.moc"
