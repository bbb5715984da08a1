#include "models/AttentionDetector.h"
#include "models/AttentionPrompt.h"

#include <QTest>

using namespace wendlark;
namespace AD = wendlark::AttentionDetector;

class tst_Attention : public QObject {
    Q_OBJECT

private slots:
    void poll_data();
    void poll();
    void acknowledgementClearedWhenPromptReturns();
    void scrolledBack_data();
    void scrolledBack();
    void promptReading_data();
    void promptReading();
};

namespace {

// What a tab keeps of its status, and its status poll, as the session applies them.
struct Tab {
    SessionStatus status = SessionStatus::idle;
    bool hasTyped = false;
    bool acknowledged = false;

    // True when the poll wrote the status.
    bool poll(const QStringList &rows, bool scrolledBack = false)
    {
        const bool shown = AD::detectAttentionPrompt(rows, scrolledBack, status, acknowledged);
        const std::optional<AD::StatusChange> change = AD::refreshStatus(status, hasTyped, shown);
        if (!change)
            return false;
        if (change->clearAcknowledged)
            acknowledged = false;
        status = change->status;
        return true;
    }

    SessionStatus shown() const { return AD::effectiveStatus(status, acknowledged); }
};

// A 24-row screen with `lines` at its bottom and blank rows above, as a terminal reports them.
QStringList screen(const QStringList &lines)
{
    QStringList rows(24 - lines.size(), QString(80, u' '));
    for (const QString &line : lines)
        rows << line.leftJustified(80);
    return rows;
}

constexpr auto idle = SessionStatus::idle;
constexpr auto live = SessionStatus::live;
constexpr auto attn = SessionStatus::attn;
constexpr auto dead = SessionStatus::dead;

} // namespace

void tst_Attention::poll_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("scrolledBack");
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<bool>("hasTyped");
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<SessionStatus>("newStatus");
    QTest::addColumn<bool>("newAcknowledged");
    QTest::addColumn<SessionStatus>("shown");
    QTest::addColumn<bool>("written");

    const QString arrow = QStringLiteral("\u276F");
    // Rows beyond the examined twelve: the prompt sits 13 rows above the bottom.
    QStringList thirteenUp = screen({"Continue? (y/n)"});
    thirteenUp.move(23, 23 - 12);
    QStringList twelveUp = screen({"Continue? (y/n)"});
    twelveUp.move(23, 23 - 11);

    auto row = [](const char *name, const QStringList &rows, bool back, SessionStatus from, bool typed,
                  bool ack, SessionStatus to, bool ackAfter, SessionStatus shown) {
        QTest::newRow(name) << rows << back << from << typed << ack << to << ackAfter << shown
                            << (from != to);
    };
    // clang-format off
    row("question with (y/n)", screen({"Remove the file? (y/n)"}), false, idle, false, false, attn, false, attn);
    row("busy marker on the same line vetoes", screen({"Remove? (y/n) esc to interrupt"}), false, idle, false, false, idle, false, idle);
    row("busy line below a prompt", screen({"Remove? (y/n)", "* Thinking (esc to interrupt)"}), false, live, true, false, live, false, live);
    row("prompt below a busy line", screen({"Cooked for 3s", "Remove? [y/n] "}), false, idle, false, false, attn, false, attn);
    row("prompt above a bare arrow line", screen({"Overwrite? [y/n]", arrow}), false, idle, false, false, idle, false, idle);
    row("bare arrow at the bottom", screen({arrow}), false, idle, false, false, idle, false, idle);
    row("arrow with trailing blanks stops", screen({"(y/n)", arrow + "   "}), false, idle, false, false, idle, false, idle);
    row("indented arrow is no stop line", screen({"Delete? (y/n)", "  " + arrow}), false, idle, false, false, attn, false, attn);
    row("blanks after password colon", screen({"Password:    "}), false, idle, false, false, idle, false, idle);
    row("password for a user", screen({"[sudo] password for alice:"}), false, idle, false, false, attn, false, attn);
    row("capitals", screen({"PRESS ENTER TO CONTINUE"}), false, idle, false, false, attn, false, attn);
    row("menu choice", screen({"Pick one", arrow + " 1. Yes", "  2. No"}), false, idle, false, false, attn, false, attn);
    row("radio choice", screen({"\u25C9 Keep both"}), false, live, true, false, attn, false, attn);
    row("arrow without blank before the digit", screen({arrow + "1. Yes"}), false, idle, false, false, idle, false, idle);
    row("host key question", screen({"Are you sure you want to continue connecting (yes/no)?"}), false, idle, false, false, attn, false, attn);
    row("prompt 12 rows up is seen", twelveUp, false, idle, false, false, attn, false, attn);
    row("prompt 13 rows up is not seen", thirteenUp, false, idle, false, false, idle, false, idle);
    row("empty screen", {}, false, idle, false, false, idle, false, idle);
    row("never typed, no prompt", screen({"$ "}), false, idle, false, false, idle, false, idle);
    row("typed, no prompt", screen({"$ ls"}), false, idle, true, false, live, false, live);
    row("acknowledged attn shows live", screen({"(y/n)"}), false, attn, true, true, attn, true, live);
    row("entering attn clears a stale acknowledgement", screen({"(y/n)"}), false, live, true, true, attn, false, attn);
    row("prompt gone, typed", screen({"$ "}), false, attn, true, true, live, true, live);
    row("prompt gone, never typed", screen({"$ "}), false, attn, false, false, idle, false, idle);
    row("scrolled back holds unacknowledged attn", screen({"old output"}), true, attn, true, false, attn, false, attn);
    row("scrolled back, acknowledged: rows decide", screen({"old output"}), true, attn, true, true, live, true, live);
    row("scrolled back, not attn: rows decide", screen({"old (y/n)"}), true, live, true, false, attn, false, attn);
    row("dead stays dead", screen({"(y/n)"}), false, dead, true, false, dead, false, dead);
    // clang-format on
}

void tst_Attention::poll()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, scrolledBack);
    QFETCH(SessionStatus, status);
    QFETCH(bool, hasTyped);
    QFETCH(bool, acknowledged);
    QFETCH(SessionStatus, newStatus);
    QFETCH(bool, newAcknowledged);
    QFETCH(SessionStatus, shown);
    QFETCH(bool, written);

    Tab tab{status, hasTyped, acknowledged};
    QCOMPARE(tab.poll(rows, scrolledBack), written);
    QCOMPARE(tab.status, newStatus);
    QCOMPARE(tab.acknowledged, newAcknowledged);
    QCOMPARE(tab.shown(), shown);
}

void tst_Attention::acknowledgementClearedWhenPromptReturns()
{
    const QStringList prompt = screen({"Proceed? [y/n]"});
    const QStringList shell = screen({"$ "});
    Tab tab;
    tab.hasTyped = true;

    QVERIFY(tab.poll(prompt));
    QCOMPARE(tab.shown(), attn);
    tab.acknowledged = true; // the user switched to the tab
    QVERIFY(!tab.poll(prompt));
    QCOMPARE(tab.shown(), live);

    QVERIFY(tab.poll(shell));
    QCOMPARE(tab.shown(), live);
    QVERIFY(tab.poll(prompt));
    QCOMPARE(tab.acknowledged, false);
    QCOMPARE(tab.shown(), attn);
}

void tst_Attention::scrolledBack_data()
{
    QTest::addColumn<bool>("canScroll");
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("expected");

    QTest::newRow("at the bottom") << true << 1.0 << false;
    QTest::newRow("within the tolerance") << true << 0.9999 << false;
    QTest::newRow("just above it") << true << 0.99989 << true;
    QTest::newRow("at the top") << true << 0.0 << true;
    QTest::newRow("nothing to scroll") << false << 0.0 << false;
}

void tst_Attention::scrolledBack()
{
    QFETCH(bool, canScroll);
    QFETCH(double, position);
    QFETCH(bool, expected);
    QCOMPARE(AD::isScrolledBack(canScroll, position), expected);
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
    const QString enter = QStringLiteral("Enter||\r");
    const QString esc = QStringLiteral("Esc||\x1b");
    const QString box = QStringLiteral("\u2502");
    QStringList thirteenUp = screen({"Old? (y/n)", "$ "});
    thirteenUp.move(22, 22 - 12);

    QTest::newRow("menu under its question")
        << screen({"Do you want to proceed?", arrow + " 1. Yes", "  2. Yes, and remember", "  3. No"})
        << "Do you want to proceed?"
        << QStringList{"1|Yes|1", "2|Yes, and remember|2", "3|No|3", enter, esc};
    QTest::newRow("framed menu, blank line above it")
        << screen({box + " Edit the file?      " + box, box + "                    " + box,
                   box + " " + arrow + " 1. Yes           " + box, box + "   2. No            " + box})
        << "Edit the file?" << QStringList{"1|Yes|1", "2|No|2", enter, esc};
    QTest::newRow("current choice lower down")
        << screen({"Pick", "  1. Red", arrow + " 2. Blue"}) << "Pick"
        << QStringList{"1|Red|1", "2|Blue|2", enter, esc};
    QTest::newRow("numbered lines without the arrow are no menu")
        << screen({"1. first", "2. second", "Continue? [Y/n] "}) << "Continue? [Y/n]"
        << QStringList{"Yes||y\r", "No||n\r", enter, esc};
    QTest::newRow("yes or no in words") << screen({"Overwrite it (yes/no)?"}) << "Overwrite it (yes/no)?"
                                        << QStringList{"Yes||yes\r", "No||no\r", enter, esc};
    QTest::newRow("password") << screen({"[sudo] password for alice: "})
                              << "[sudo] password for alice:" << QStringList{enter, esc};
    QTest::newRow("lowest marked line")
        << screen({"Remove a? (y/n) y", "Remove b? (y/n)"}) << "Remove b? (y/n)"
        << QStringList{"Yes||y\r", "No||n\r", enter, esc};
    QTest::newRow("long line cut") << screen({QString(300, u'x') + " (y/n)"})
                                   << QString(AttentionPrompt::maxLineLength - 1, u'x') + QChar(0x2026)
                                   << QStringList{"Yes||y\r", "No||n\r", enter, esc};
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
    for (const AttentionPrompt::Answer &answer : reading.answers)
        got << answer.label + u'|' + answer.detail + u'|' + answer.keys;
    QCOMPARE(got, answers);
}

QTEST_GUILESS_MAIN(tst_Attention)
#include "tst_Attention.moc"
