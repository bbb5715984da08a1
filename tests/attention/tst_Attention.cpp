/*
 * Tests the attention logic that turns a terminal screen into a tab's status. The poll table runs
 * AttentionDetector through Tab, a copy of what a session keeps, and checks the status written,
 * the acknowledgement and the status drawn. questionsWhereTheyStand feeds bytes to a real
 * TerminalEngine and asks a QuestionWatch after each step; the acknowledgement is kept by the test
 * and the status comes from refreshStatus. promptReading checks the question line and the answer
 * list that AttentionPrompt::read takes from a screen. Each _data slot fills the table that QtTest
 * runs its same-named slot over, once per row.
 */
#include "models/AttentionDetector.h"
#include "models/AttentionPrompt.h"
#include "models/QuestionWatch.h"
#include "terminal/TerminalEngine.h"

#include <QTest>

using namespace wendlark;
namespace AD = wendlark::AttentionDetector;

class tst_Attention : public QObject {
    Q_OBJECT

private slots:
    void poll_data();
    void poll();
    void acknowledgementClearedWhenPromptReturns();
    void questionsWhereTheyStand_data();
    void questionsWhereTheyStand();
    void promptReading_data();
    void promptReading();
};

namespace {

// What a tab keeps of its status, and its status poll, as the session applies them.
struct Tab {
    // Last status the poll wrote; a Tab starts idle.
    SessionStatus status = SessionStatus::idle;
    // Whether a program other than the shell is in the foreground; questionsWhereTheyStand sets it
    // from a non-empty program name.
    bool busy = false;
    // Set when the user has looked at the tab; effectiveStatus then draws an attn status as live.
    bool acknowledged = false;

    // True when the poll wrote the status. The cursor stands on the last row unless told.
    bool poll(const QStringList &rows, int cursorRow = -1)
    {
        // The screen is read only down to the anchor row, so anything below it never reaches
        // questionRow; the "text below the cursor is not read" row keeps a (y/n) on row 1 out of
        // sight with the cursor on row 0.
        const int anchor = AD::anchorRow(rows, cursorRow < 0 ? int(rows.size()) - 1 : cursorRow);
        const bool shown = AD::questionRow(rows.mid(0, anchor + 1)).has_value();
        // refreshStatus returns nothing when the status would stay as it is, so the poll writes
        // nothing; the poll table checks that a write happens exactly when the status changes.
        const std::optional<AD::StatusChange> change = AD::refreshStatus(status, busy, shown);
        if (!change)
            return false;
        // The acknowledgement goes only when the change asks for it: live to attn clears a stale
        // one, but attn to live keeps it ("prompt gone, a program runs").
        if (change->clearAcknowledged)
            acknowledged = false;
        status = change->status;
        return true;
    }

    // Status the views draw, with the acknowledgement applied; an acknowledged attn shows as live.
    SessionStatus shown() const { return AD::effectiveStatus(status, acknowledged); }
};

// A 24-row screen with `lines` at its bottom and blank rows above, as a terminal reports them.
QStringList screen(const QStringList &lines)
{
    // Blank rows of 80 spaces fill the top, so one given line yields 23 blank rows plus that line,
    // 24 in all.
    QStringList rows(24 - lines.size(), QString(80, u' '));
    for (const QString &line : lines)
        rows << line.leftJustified(80);
    return rows;
}

// Short names so each table row fits on one line.
constexpr auto idle = SessionStatus::idle;
constexpr auto live = SessionStatus::live;
constexpr auto attn = SessionStatus::attn;
constexpr auto dead = SessionStatus::dead;

} // namespace

void tst_Attention::poll_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("cursorRow");
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<SessionStatus>("newStatus");
    QTest::addColumn<bool>("newAcknowledged");
    QTest::addColumn<SessionStatus>("shown");
    QTest::addColumn<bool>("written");

    // U+276F, the arrow that marks the current choice of a menu.
    const QString arrow = QStringLiteral("\u276F");
    // Rows beyond the examined twelve: the prompt sits 12 rows above the cursor's row.
    QStringList thirteenUp = screen({"Continue? (y/n)"});
    // Twelve output rows go under the question, giving 36 rows; keeping the last 24 leaves the
    // question on row 11, twelve rows above the cursor on row 23.
    for (int i = 0; i < 12; ++i)
        thirteenUp << QStringLiteral("output %1").arg(i);
    thirteenUp = thirteenUp.mid(thirteenUp.size() - 24);
    // Dropping the first row and adding an empty one moves the question to row 10; with the cursor
    // on row 21 it stands 11 rows above, one row closer.
    QStringList twelveUp = thirteenUp.mid(1);
    twelveUp.append(QString());
    // A cleared screen that asks at its top, the cursor after the question.
    QStringList cleared = QStringList{"Continue? [y/N] "} + QStringList(23, QString());
    // A program that parks its cursor on the bottom row, below its menu at the top.
    QStringList parked = QStringList{"Pick one", arrow + " 1. Yes", "  2. No"}
                       + QStringList(21, QString());
    // A negative cursor row makes Tab::poll use the last row.
    constexpr int bottom = -1;

    // The expected write flag is derived, not written in each row: a write happens exactly when
    // the status changes.
    auto row = [](const char *name, const QStringList &rows, int cursor, SessionStatus from, bool busy,
                  bool ack, SessionStatus to, bool ackAfter, SessionStatus shown) {
        QTest::newRow(name) << rows << cursor << from << busy << ack << to << ackAfter << shown
                            << (from != to);
    };
    // clang-format off
    row("question with (y/n)", screen({"Remove the file? (y/n)"}), bottom, idle, false, false, attn, false, attn);
    // A busy marker on the question's own line keeps the question from being seen.
    row("busy marker on the same line vetoes", screen({"Remove? (y/n) esc to interrupt"}), bottom, idle, false, false, idle, false, idle);
    row("busy line below a prompt", screen({"Remove? (y/n)", "* Thinking (esc to interrupt)"}), bottom, live, true, false, live, false, live);
    row("prompt below a busy line", screen({"Cooked for 3s", "Remove? [y/n] "}), bottom, idle, false, false, attn, false, attn);
    // A bare arrow line below the question stops the reading, so the question above it is not
    // seen.
    row("prompt above a bare arrow line", screen({"Overwrite? [y/n]", arrow}), bottom, idle, false, false, idle, false, idle);
    row("bare arrow at the bottom", screen({arrow}), bottom, idle, false, false, idle, false, idle);
    row("arrow with trailing blanks stops", screen({"(y/n)", arrow + "   "}), bottom, idle, false, false, idle, false, idle);
    // Two blanks before the arrow keep it from being a stop line, so the question above still
    // counts.
    row("indented arrow is no stop line", screen({"Delete? (y/n)", "  " + arrow}), bottom, idle, false, false, attn, false, attn);
    row("blanks after password colon", screen({"Password:    "}), bottom, idle, false, false, idle, false, idle);
    row("password for a user", screen({"[sudo] password for alice:"}), bottom, idle, false, false, attn, false, attn);
    row("capitals", screen({"PRESS ENTER TO CONTINUE"}), bottom, idle, false, false, attn, false, attn);
    row("menu choice", screen({"Pick one", arrow + " 1. Yes", "  2. No"}), bottom, idle, false, false, attn, false, attn);
    // A question seen while a program is busy still moves live to attn.
    row("radio choice", screen({"\u25C9 Keep both"}), bottom, live, true, false, attn, false, attn);
    // Without a blank between the arrow and the digit, the line is no menu.
    row("arrow without blank before the digit", screen({arrow + "1. Yes"}), bottom, idle, false, false, idle, false, idle);
    row("host key question", screen({"Are you sure you want to continue connecting (yes/no)?"}), bottom, idle, false, false, attn, false, attn);
    row("prompt 11 rows above the cursor is seen", twelveUp, 21, idle, false, false, attn, false, attn);
    row("prompt 12 rows above the cursor is not seen", thirteenUp, bottom, idle, false, false, idle, false, idle);
    // Cursor on row 0 of a cleared screen: the question on that same row is read, and the 23 empty
    // rows below it are ignored.
    row("question at the top of a cleared screen", cleared, 0, idle, false, false, attn, false, attn);
    // The table expects attn even though 20 empty rows separate the menu from the cursor parked on
    // row 23.
    row("cursor parked below a menu", parked, 23, live, true, false, attn, false, attn);
    row("text below the cursor is not read", QStringList{"$ ", "(y/n)"}, 0, idle, false, false, idle, false, idle);
    // No rows at all: nothing is asked, and idle stays idle.
    row("empty screen", {}, bottom, idle, false, false, idle, false, idle);
    row("the shell in the foreground", screen({"$ "}), bottom, idle, false, false, idle, false, idle);
    // No question, but a program in the foreground: idle becomes live.
    row("a program in the foreground", screen({"$ ls"}), bottom, idle, true, false, live, false, live);
    row("back at the shell's prompt", screen({"$ "}), bottom, live, false, false, idle, false, idle);
    // The question is still up, so the status stays attn with nothing written, and the kept
    // acknowledgement draws it live.
    row("acknowledged attn shows live", screen({"(y/n)"}), bottom, attn, true, true, attn, true, live);
    row("entering attn clears a stale acknowledgement", screen({"(y/n)"}), bottom, live, true, true, attn, false, attn);
    row("prompt gone, a program runs", screen({"$ "}), bottom, attn, true, true, live, true, live);
    row("prompt gone, at the shell", screen({"$ "}), bottom, attn, false, false, idle, false, idle);
    // A dead tab is never changed by a poll, whatever the screen asks.
    row("dead stays dead", screen({"(y/n)"}), bottom, dead, true, false, dead, false, dead);
    // clang-format on
}

void tst_Attention::poll()
{
    QFETCH(QStringList, rows);
    QFETCH(int, cursorRow);
    QFETCH(SessionStatus, status);
    QFETCH(bool, busy);
    QFETCH(bool, acknowledged);
    QFETCH(SessionStatus, newStatus);
    QFETCH(bool, newAcknowledged);
    QFETCH(SessionStatus, shown);
    QFETCH(bool, written);

    // Aggregate order is status, busy, acknowledged, matching Tab's fields.
    Tab tab{status, busy, acknowledged};
    QCOMPARE(tab.poll(rows, cursorRow), written);
    QCOMPARE(tab.status, newStatus);
    QCOMPARE(tab.acknowledged, newAcknowledged);
    QCOMPARE(tab.shown(), shown);
}

// Runs one tab through a question, the user's look, the shell, and the question again. It checks
// that an acknowledgement hides only the question that was seen.
void tst_Attention::acknowledgementClearedWhenPromptReturns()
{
    const QStringList prompt = screen({"Proceed? [y/n]"});
    const QStringList shell = screen({"$ "});
    Tab tab;
    tab.busy = true;

    // busy is true, so the prompt moves idle to attn.
    QVERIFY(tab.poll(prompt));
    QCOMPARE(tab.shown(), attn);
    tab.acknowledged = true; // the user switched to the tab
    // The same prompt again changes nothing, so nothing is written and the acknowledgement stays;
    // it is drawn as live.
    QVERIFY(!tab.poll(prompt));
    QCOMPARE(tab.shown(), live);

    // busy is still true, so with the question gone attn becomes live, and the acknowledgement is
    // still kept.
    QVERIFY(tab.poll(shell));
    QCOMPARE(tab.shown(), live);
    // Entering attn from live clears the acknowledgement, so the returned question is drawn as
    // attn again.
    QVERIFY(tab.poll(prompt));
    QCOMPARE(tab.acknowledged, false);
    QCOMPARE(tab.shown(), attn);
}

// A tab's reading of a real terminal, step by step: each step is the foreground program the
// daemon names ("" for the shell itself reading a whole line, as its `read` does or as a daemon
// that does not say how the terminal reads is taken; "$" for the shell at its line editor, which
// takes keys one by one), then what the program writes; or "seen" for the user opening the tab,
// or "enter" for the user ending a line, under the foreground of the step before. Each step gives
// the status the views draw.
void tst_Attention::questionsWhereTheyStand_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");

    // The leading '|' gives an empty program name: the shell reading a whole line.
    const QString ask = QStringLiteral("|Continue? [y/N] ");
    // 40 lines scroll the screen, then cursor-home and erase-display put the question at the top
    // of a cleared screen.
    QTest::newRow("a question after clear")
        << QStringList{"|" + QString("line\r\n").repeated(40) + "$ ", "|\x1b[H\x1b[2J" + ask.mid(1)}
        << QStringList{"idle", "attn"};
    QTest::newRow("a question in a fresh tab") << QStringList{ask} << QStringList{"attn"};
    // Answering with "y" takes the question off, so the tab goes idle; the next question is news,
    // so it shows attn again despite the earlier look.
    QTest::newRow("a second question after the first was answered")
        << QStringList{ask, "seen", "|y", "|\r\n" + ask.mid(1)}
        << QStringList{"attn", "live", "idle", "attn"};
    QTest::newRow("the same question seen and not yet answered keeps its mark off")
        << QStringList{"apt|Install? [Y/n] ", "seen", "apt|"} << QStringList{"attn", "live", "live"};
    QTest::newRow("a program that asked and moved on")
        << QStringList{"apt|Install? [Y/n] ", "seen", "dpkg|\r\nUnpacking\r\n"}
        << QStringList{"attn", "live", "live"};
    QTest::newRow("a finished command back at the prompt")
        << QStringList{"apt|Install? [Y/n] ", "apt|y\r\nDone\r\n", "|$ "}
        << QStringList{"attn", "live", "idle"};
    QTest::newRow("a question the shell left above its prompt")
        << QStringList{"|echo 'Remove? (y/n)'\r\nRemove? (y/n)\r\n$ "} << QStringList{"idle"};
    // The question is read before apt is named; naming it alone keeps attn, and the answer brings
    // live.
    QTest::newRow("a question read before the daemon names its program")
        << QStringList{"|Install? [Y/n] ", "apt|", "apt|y\r\n"} << QStringList{"attn", "attn", "live"};
    QTest::newRow("a menu the shell reads under, then answered")
        << QStringList{"|Proceed?\r\n\u276F 1. Yes\r\n  2. No\r\n", "|1", "|\r\n$ "}
        << QStringList{"attn", "idle", "idle"};
    QTest::newRow("a restart with an answered question")
        << QStringList{"|Continue? [y/N] y\r\n$ "} << QStringList{"idle"};
    // With the line editor ("$") in the foreground, questions typed into a command line are never
    // taken as asking.
    QTest::newRow("a command holding a question typed at the prompt")
        << QStringList{"$|$ echo 'overwrite? [y/N]'", "$|\x1b[2K\r$ read -p \"Continue? [y/N] \" a"}
        << QStringList{"idle", "idle"};
    // An empty name reads canonically, so the same typed text does count as a question here.
    QTest::newRow("a daemon that does not say how the terminal reads: as before")
        << QStringList{"|$ echo 'overwrite? [y/N]'"} << QStringList{"attn"};
    QTest::newRow("a command holding a question, run, before and after its program is named")
        << QStringList{"$|$ sleep 100 # overwrite? [y/N]", "enter", "$|\r\n", "sleep|"}
        << QStringList{"idle", "idle", "idle", "live"};
    QTest::newRow("a command holding a question, the shell seen between its editor and the program")
        << QStringList{"$|$ sleep 100 # overwrite? [y/N]", "enter", "|\r\n", "sleep|", "sleep|1\r\n"}
        << QStringList{"idle", "idle", "idle", "live", "live"};
    // Sent whole (a phone's line), before the shell echoes any of it: the cursor stands after
    // the prompt, and the question's mark lands on the row the line wraps onto.
    QTest::newRow("a long command line sent whole, wrapped past the screen's width")
        << QStringList{"$|$ ", "enter", "$|sleep 100 # " + QString(70, u'x') + " overwrite? [y/N]\r\n",
                       "sleep|"}
        << QStringList{"idle", "idle", "idle", "live"};
    // The shell's own read, once it runs, asks canonically: "|Continue?" gives attn, and the
    // answer then brings idle.
    QTest::newRow("the shell's own read run from the prompt")
        << QStringList{"$|$ read -p \"Continue? [y/N] \" a",
                       "enter",
                       "$|\r\n",
                       "|Continue? [y/N] ",
                       "|y\r\n",
                       "$|$ "}
        << QStringList{"idle", "idle", "idle", "attn", "idle", "idle"};
    QTest::newRow("a program run from the prompt asks below its command line")
        << QStringList{"$|$ apt install x", "enter", "$|\r\nInstall? [Y/n] ", "apt|"}
        << QStringList{"idle", "idle", "idle", "attn"};
    QTest::newRow("a program asks where its command line stood before it cleared the screen")
        << QStringList{"$|$ clear; apt install x", "enter", "$|\r\n", "apt|\x1b[H\x1b[2JInstall? [Y/n] "}
        << QStringList{"idle", "idle", "idle", "attn"};
}

void tst_Attention::questionsWhereTheyStand()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    // An 80 by 24 engine, the same size as the screens in the poll tables.
    TerminalEngine engine(80, 24);
    QuestionWatch watch;
    Tab tab;
    QString program;
    // The first step's program is unknown until its text is parsed; canonical starts true, the
    // reading of an empty name.
    bool canonical = true;
    QStringList got;
    for (const QString &step : std::as_const(steps)) {
        if (step == u"seen") {
            tab.acknowledged = true;
        } else if (step == u"enter") {
            // "enter" ends a line under the program and mode of the step before it.
            watch.lineEnded(engine, program, canonical);
        } else {
            // Text before the first '|' names the program; section from field 1 keeps everything
            // after it, later '|' characters included.
            program = step.section(u'|', 0, 0);
            // "$" marks the shell's line editor, which reads keys one by one; its name is then
            // cleared, so the tab is not counted busy.
            canonical = program != u"$";
            if (!canonical)
                program.clear();
            engine.feed(step.section(u'|', 1).toUtf8());
            const QuestionWatch::Reading reading = watch.read(engine, program, canonical);
            // New text, or a question taken from the screen, voids the user's earlier look; an
            // unchanged question stays acknowledged.
            if (reading.taken || reading.news)
                tab.acknowledged = false;
            tab.busy = !program.isEmpty();
            // Only the status is applied here; the acknowledgement is already handled by the
            // reading above.
            if (const auto change = AD::refreshStatus(tab.status, tab.busy, reading.asking))
                tab.status = change->status;
        }
        const SessionStatus now = tab.shown();
        // Names rather than enum values, so a failed compare prints the whole sequence of steps
        // readably.
        got << (now == attn ? "attn" : now == live ? "live" : now == idle ? "idle" : "dead");
    }
    QCOMPARE(got, shown);
}

// What a phone offers for a waiting screen: the question's line and the answers' labels, words and
// keys ("label|detail|keys"); Enter and Esc close every list. A word answer ends with a carriage
// return, so the program takes it; a menu's number is a key of its own.
void tst_Attention::promptReading_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("answers");

    const QString arrow = QStringLiteral("\u276F");
    // Enter and Esc end every expected list, even when nothing else is offered.
    const QString enter = QStringLiteral("Enter||\r");
    const QString esc = QStringLiteral("Esc||\x1b");
    // U+2502, the vertical line that frames a menu box.
    const QString box = QStringLiteral("\u2502");
    QStringList thirteenUp = screen({"Old? (y/n)", "$ "});
    // The question moves from row 22 up to row 10, 13 rows above the prompt still on row 23, out
    // of the examined rows.
    thirteenUp.move(22, 22 - 12);

    QTest::newRow("menu under its question")
        << screen({"Do you want to proceed?", arrow + " 1. Yes", "  2. Yes, and remember", "  3. No"})
        << "Do you want to proceed?"
        << QStringList{"1|Yes|1", "2|Yes, and remember|2", "3|No|3", enter, esc};
    // The frame's bars and padding are stripped from the question line, and the blank framed row
    // between the question and the menu is skipped.
    QTest::newRow("framed menu, blank line above it")
        << screen({box + " Edit the file?      " + box, box + "                    " + box,
                   box + " " + arrow + " 1. Yes           " + box, box + "   2. No            " + box})
        << "Edit the file?" << QStringList{"1|Yes|1", "2|No|2", enter, esc};
    QTest::newRow("current choice lower down")
        << screen({"Pick", "  1. Red", arrow + " 2. Blue"}) << "Pick"
        << QStringList{"1|Red|1", "2|Blue|2", enter, esc};
    // Numbered lines without an arrow are no menu, so the y/n question below them is offered as
    // words.
    QTest::newRow("numbered lines without the arrow are no menu")
        << screen({"1. first", "2. second", "Continue? [Y/n] "}) << "Continue? [Y/n]"
        << QStringList{"Yes||y\r", "No||n\r", enter, esc};
    QTest::newRow("yes or no in words") << screen({"Overwrite it (yes/no)?"}) << "Overwrite it (yes/no)?"
                                        << QStringList{"Yes||yes\r", "No||no\r", enter, esc};
    // A password prompt offers only Enter and Esc.
    QTest::newRow("password") << screen({"[sudo] password for alice: "})
                              << "[sudo] password for alice:" << QStringList{enter, esc};
    // The first line has an answer after its mark, so the lower, unanswered line is the question
    // read.
    QTest::newRow("lowest marked line")
        << screen({"Remove a? (y/n) y", "Remove b? (y/n)"}) << "Remove b? (y/n)"
        << QStringList{"Yes||y\r", "No||n\r", enter, esc};
    // A 300-character line is cut to maxLineLength characters: maxLineLength - 1 of the text, then
    // an ellipsis.
    QTest::newRow("long line cut") << screen({QString(300, u'x') + " (y/n)"})
                                   << QString(AttentionPrompt::maxLineLength - 1, u'x') + QChar(0x2026)
                                   << QStringList{"Yes||y\r", "No||n\r", enter, esc};
    // Nothing within reach is asked, so the line is empty and only Enter and Esc remain.
    QTest::newRow("beyond the examined rows") << thirteenUp << QString() << QStringList{enter, esc};
}

void tst_Attention::promptReading()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, line);
    QFETCH(QStringList, answers);

    const AttentionPrompt::Reading reading = AttentionPrompt::read(rows);
    QCOMPARE(reading.line, line);
    QStringList got;
    // Each answer is joined as label|detail|keys, so a whole list compares as strings.
    for (const AttentionPrompt::Answer &answer : reading.answers)
        got << answer.label + u'|' + answer.detail + u'|' + answer.keys;
    QCOMPARE(got, answers);
}

// Runs without a GUI application, since no widgets are needed.
QTEST_GUILESS_MAIN(tst_Attention)
#include "tst_Attention.moc"
