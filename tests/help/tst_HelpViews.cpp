// The compact command-line help and the help tab, offscreen, over a tab of the real daemon running
// /bin/sh: a clicked row types its command onto the shell's line with no Return and no control
// characters, the compact panel folds after a click and hands over to the tab, the grip keeps the
// list within its limits, the sidebar panel's fold animates to a settled end, and both views
// follow the appearance.

#include "DaemonProcess.h"
#include "help/CmdEntryTable.h"
#include "help/CommandLineHelpList.h"
#include "help/CommandLineHelpRow.h"
#include "help/CommandLineHelpSearchBar.h"
#include "help/CommandLineHelpView.h"
#include "help/HelpResizeHandle.h"
#include "help/HelpTabFullView.h"
#include "ImageColors.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "style/LarkTheme.h"
#include "TerminalAreaFixture.h"
#include "TestWaits.h"
#include "views/terminal/TerminalContainerView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

struct Rig : TerminalAreaFixture {
    bool screenHasLine(const QString &line, bool asEnd = false) const
    {
        const QStringList rows = screenText(tab()).split('\n');
        return std::any_of(rows.begin(), rows.end(), [&](const QString &row) {
            const QStringView text = QStringView(row).trimmed();
            return asEnd ? text.endsWith(line) : text == line;
        });
    }

    // Finishes the shell's line with a marker word and Return, as a user would, and waits for the
    // marker's output after `output` (a whole line, or with `asEnd` the end of one): everything
    // typed before the marker has reached the shell by then.
    bool finishLineWithMarker(const QString &output, bool asEnd = false)
    {
        QTest::keyClicks(&viewOf(tab()), " MARK''ER");
        QTest::keyClick(&viewOf(tab()), Qt::Key_Return);
        return QTest::qWaitFor([&] { return screenHasLine(output + " MARKER", asEnd); }, waitMs);
    }
};

CommandLineHelpRow *shownRow(CommandLineHelpList *list, const QString &command)
{
    for (CommandLineHelpRow *row : list->shownRows()) {
        if (row->accessibleName() == command)
            return row;
    }
    return nullptr;
}

// Clicks a row once it is laid out where a click can reach it.
bool clickRow(QScrollArea *scroll, CommandLineHelpRow *row)
{
    if (!row)
        return false;
    scroll->ensureWidgetVisible(row);
    if (!QTest::qWaitFor([row] { return row->isVisible() && row->height() > 0; }, waitMs))
        return false;
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    return true;
}

// Waits for a fold under way to end, allowing it many times its own length.
bool foldSettles(CommandLineHelpView &help)
{
    QAbstractAnimation *fold = help.foldAnimation();
    if (fold->state() != QAbstractAnimation::Running)
        return true;
    QSignalSpy finished(fold, &QAbstractAnimation::finished);
    return finished.wait(fold->totalDuration() * 10 + waitMs);
}

int springFoldMs()
{
    return int(std::ceil(CommandLineHelpView::toggleSpring.settleSeconds() * 1000));
}

void sendMouse(QWidget *target, QEvent::Type type, int globalY, Qt::MouseButtons buttons)
{
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    const QPointF global(100, globalY);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class tst_HelpViews : public QObject {
    Q_OBJECT

private slots:
    void init();
    void clickedRowTypesWithoutReturnOrControls_data();
    void clickedRowTypesWithoutReturnOrControls();
    void compactRowLandsOnTheShellLineAndFolds();
    void compactRowOverTheNotesHandsTheKeysToItsTerminal();
    void tapWithoutAStartedShellTypesNothingAndFolds();
    void compactRowThatTypedNothingLeavesTheTabInFront_data();
    void compactRowThatTypedNothingLeavesTheTabInFront();
    void triggerAndOpenAsTabDriveTheFlags();
    void helpTabCountsMatchesAndTypesWhileStaying();
    void gripKeepsTheListWithinItsLimits_data();
    void gripKeepsTheListWithinItsLimits();
    void foldEndsWhereTheActionLeadsIt_data();
    void foldEndsWhereTheActionLeadsIt();
    void toggleDuringFoldTurnsRoundFromWhereItStands_data();
    void toggleDuringFoldTurnsRoundFromWhereItStands();
    void viewsFollowTheAppearance_data();
    void viewsFollowTheAppearance();
};

void tst_HelpViews::init()
{
    usePlainShell();
}

void tst_HelpViews::clickedRowTypesWithoutReturnOrControls_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QString>("output");

    QTest::newRow("plain") << "TAP''ONE" << QByteArray("echo TAP''ONE") << "TAPONE";
    // Each of these would end, edit or redraw the shell's line if it reached the terminal.
    QTest::newRow("carriage return and line feed")
        << "TAP\r\nTWO" << QByteArray("echo TAPTWO") << "TAPTWO";
    QTest::newRow("delete and tab") << "TAP\x7f\x7f\tXY" << QByteArray("echo TAPXY") << "TAPXY";
    QTest::newRow("escape sequences")
        << QString::fromUtf8("\x1b[2J\u009b2JCLEAR") << QByteArray("echo [2J2JCLEAR") << "[2J2JCLEAR";
    QTest::newRow("beyond ascii") << QString::fromUtf8("h\u00e9llo\u2192")
                                  << QByteArray("echo h\xc3\xa9llo\xe2\x86\x92")
                                  << QString::fromUtf8("h\u00e9llo\u2192");
}

void tst_HelpViews::clickedRowTypesWithoutReturnOrControls()
{
    QFETCH(QString, args);
    QFETCH(QByteArray, typed);
    QFETCH(QString, output);
    Rig rig;
    QVERIFY(rig.start());
    CommandLineHelpRow row(rig.state->tabs(), rig.state->preferences(),
                           CmdEntry::make("echo", args, "d"));
    row.resize(180, row.heightForWidth(180));
    row.show();
    QSignalSpy input(&rig.tab()->engine(), &TerminalEngine::bytesForProgram);

    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, row.rect().center());
    QCOMPARE(input.size(), 1);
    QCOMPARE(input.first().first().toByteArray(), typed);
    const QString line = "$ " + QString::fromUtf8(typed);
    QTRY_VERIFY_WITH_TIMEOUT(rig.screenHasLine(line), waitMs);
    // Had a line end gone out with it, the marker would stand on a line of its own.
    QVERIFY(rig.finishLineWithMarker(output));
    QVERIFY(rig.screenHasLine(line + " MARK''ER"));
    QVERIFY(rig.tab()->hasTyped());
}

void tst_HelpViews::compactRowLandsOnTheShellLineAndFolds()
{
    Rig rig;
    QVERIFY(rig.start());
    CommandLineHelpView help(*rig.state, true);
    help.resize(CommandLineHelpView::panelWidth, 500);
    help.show();
    QTest::mouseClick(help.trigger(), Qt::LeftButton);
    QVERIFY(rig.state->panel().showCommandHelp());
    QVERIFY(foldSettles(help));
    QVERIFY(help.panel()->isVisible());

    QTest::keyClicks(help.searchBar()->field(), "ECHO");
    CommandLineHelpRow *row = shownRow(help.list(), "echo $PATH");
    QVERIFY(row);
    QVERIFY(clickRow(help.scrollArea(), row));

    QTRY_VERIFY_WITH_TIMEOUT(rig.screenHasLine("$ echo $PATH"), waitMs);
    QVERIFY(!rig.state->panel().showCommandHelp());
    QVERIFY(foldSettles(help));
    QVERIFY(help.panel()->isHidden());
    // The search path's last folder ends the output line of the shell's own PATH.
    QVERIFY(rig.finishLineWithMarker(QString(), true));
    QVERIFY(rig.screenHasLine("$ echo $PATH MARK''ER"));
}

// The notes were shown (their editor had the keys) when a command was chosen from the list beside
// them: its terminal comes to the front and is asked to take the keys that finish the command,
// and the notes tab stays open behind it.
void tst_HelpViews::compactRowOverTheNotesHandsTheKeysToItsTerminal()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.state->tabs().openNotesTab();
    CommandLineHelpView help(*rig.state, true);
    help.resize(CommandLineHelpView::panelWidth, 500);
    help.show();
    QTest::mouseClick(help.trigger(), Qt::LeftButton);
    QVERIFY(foldSettles(help));
    QSignalSpy keysAsked(&rig.state->tabs(), &TabList::activeTerminalFocusRequested);
    QVERIFY(clickRow(help.scrollArea(), shownRow(help.list(), "echo $PATH")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.screenHasLine("$ echo $PATH"), waitMs);
    QVERIFY(rig.state->tabs().selected().isTerminal());
    QCOMPARE(rig.state->tabs().activeSessionID(),
             std::optional(rig.state->tabs().sessions().first()->id()));
    QCOMPARE(keysAsked.count(), 1);
    QVERIFY(rig.state->tabs().notesTabOpen());
}

void tst_HelpViews::tapWithoutAStartedShellTypesNothingAndFolds()
{
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    TerminalSession *tab = state->tabs().activeSession();
    QVERIFY(tab && !tab->processStarted());
    CommandLineHelpView help(*state, false);
    help.show();
    state->panel().setShowCommandHelp(true);
    QSignalSpy input(&tab->engine(), &TerminalEngine::bytesForProgram);

    QVERIFY(clickRow(help.scrollArea(), help.list()->shownRows().value(0)));
    tab->engine().sendBytes("marker");
    QCOMPARE(input.size(), 1);
    QCOMPARE(input.first().first().toByteArray(), QByteArray("marker"));
    QVERIFY(!tab->hasTyped());
    QVERIFY(!state->panel().showCommandHelp());
    // The popover's content shows its panel whatever the flag says.
    QVERIFY(help.panel()->isVisible());
}

void tst_HelpViews::compactRowThatTypedNothingLeavesTheTabInFront_data()
{
    QTest::addColumn<bool>("helpTab"); // else the notes tab
    QTest::newRow("notes") << false;
    QTest::newRow("help") << true;
}

// The shell was never started, so the click types nothing: there is no command to finish, and
// the tab the user was reading stays in front.
void tst_HelpViews::compactRowThatTypedNothingLeavesTheTabInFront()
{
    QFETCH(bool, helpTab);
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    TerminalSession *tab = state->tabs().activeSession();
    QVERIFY(tab && !tab->processStarted());
    helpTab ? state->tabs().openHelpTab() : state->tabs().openNotesTab();
    CommandLineHelpView help(*state, true);
    help.resize(CommandLineHelpView::panelWidth, 500);
    help.show();
    QTest::mouseClick(help.trigger(), Qt::LeftButton);
    QVERIFY(foldSettles(help));
    QSignalSpy input(&tab->engine(), &TerminalEngine::bytesForProgram);
    QSignalSpy keysAsked(&state->tabs(), &TabList::activeTerminalFocusRequested);

    QVERIFY(clickRow(help.scrollArea(), shownRow(help.list(), "echo $PATH")));
    tab->engine().sendBytes("marker");
    QCOMPARE(input.size(), 1);
    QCOMPARE(input.first().first().toByteArray(), QByteArray("marker"));
    QVERIFY(!state->panel().showCommandHelp());
    QCOMPARE(state->tabs().helpTabActive(), helpTab);
    QCOMPARE(state->tabs().notesTabActive(), !helpTab);
    QVERIFY(!state->tabs().selected().isTerminal());
    QCOMPARE(keysAsked.count(), 0);
}

void tst_HelpViews::triggerAndOpenAsTabDriveTheFlags()
{
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    CommandLineHelpView help(*state, true);
    help.show();
    QVERIFY(help.panel()->isHidden());
    QTest::mouseClick(help.trigger(), Qt::LeftButton);
    QVERIFY(state->panel().showCommandHelp());
    QVERIFY(help.panel()->isVisible());
    QVERIFY(foldSettles(help));
    QTest::mouseClick(help.trigger(), Qt::LeftButton);
    QVERIFY(!state->panel().showCommandHelp());
    QVERIFY(foldSettles(help));
    QVERIFY(help.panel()->isHidden());

    QTest::mouseClick(help.trigger(), Qt::LeftButton);
    state->tabs().openNotesTab();
    QVERIFY(foldSettles(help));
    QVERIFY(help.openAsTabButton()->isVisible());
    QTest::mouseClick(help.openAsTabButton(), Qt::LeftButton);
    QVERIFY(state->tabs().helpTabActive());
    QVERIFY(!state->tabs().notesTabActive());
    QVERIFY(!state->panel().showCommandHelp());
    QVERIFY(foldSettles(help));
    QVERIFY(help.panel()->isHidden());
}

void tst_HelpViews::helpTabCountsMatchesAndTypesWhileStaying()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.state->tabs().openHelpTab();
    HelpTabFullView tab(rig.state->tabs(), rig.state->preferences());
    tab.resize(450, 500);
    tab.show();
    CommandLineHelpView compact(*rig.state, false);
    compact.show();
    const int all = int(CmdEntryTable::allCmds().size());
    QCOMPARE(tab.countLabel()->text(), QString::number(all));

    QTest::keyClicks(tab.searchBar()->field(), "zzzz");
    QCOMPARE(tab.countLabel()->text(), QStringLiteral("0"));
    QVERIFY(tab.list()->shownRows().isEmpty());
    tab.searchBar()->field()->clear();
    QTest::keyClicks(tab.searchBar()->field(), "pwd");
    QCOMPARE(tab.countLabel()->text(), QString::number(tab.list()->shownEntries().size()));
    QCOMPARE(tab.list()->shownRows().size(), tab.list()->shownEntries().size());
    // The compact panel's query is its own.
    QCOMPARE(compact.list()->shownRows().size(), all);

    QVERIFY(clickRow(tab.findChild<QScrollArea *>(), shownRow(tab.list(), "pwd -P")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.screenHasLine("$ pwd -P"), waitMs);
    QVERIFY(rig.state->tabs().helpTabActive());
    QVERIFY(!rig.state->panel().showCommandHelp());
    QCOMPARE(tab.searchBar()->field()->text(), QStringLiteral("pwd"));
}

void tst_HelpViews::gripKeepsTheListWithinItsLimits_data()
{
    // Each drag is a press, pointer moves measured from the press (downwards positive), a release.
    QTest::addColumn<QList<QList<int>>>("drags");
    QTest::addColumn<int>("height");

    QTest::newRow("untouched") << QList<QList<int>>{} << 248;
    QTest::newRow("down") << QList<QList<int>>{{50}} << 298;
    QTest::newRow("up") << QList<QList<int>>{{-100}} << 148;
    QTest::newRow("up past the floor") << QList<QList<int>>{{-169}} << 80;
    QTest::newRow("down past the ceiling") << QList<QList<int>>{{137}} << 384;
    QTest::newRow("back to the press") << QList<QList<int>>{{120, -300, 0}} << 248;
    QTest::newRow("second drag starts where the first ended") << QList<QList<int>>{{50}, {50}} << 348;
    QTest::newRow("clamped drag then down") << QList<QList<int>>{{-500}, {30}} << 110;
}

void tst_HelpViews::gripKeepsTheListWithinItsLimits()
{
    QFETCH(QList<QList<int>>, drags);
    QFETCH(int, height);
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    CommandLineHelpView help(*state, false);
    help.show();
    HelpResizeHandle *grip = help.resizeHandle();
    const int pressY = 500;
    for (const QList<int> &moves : drags) {
        sendMouse(grip, QEvent::MouseButtonPress, pressY, Qt::LeftButton);
        for (int dy : moves)
            sendMouse(grip, QEvent::MouseMove, pressY + dy, Qt::LeftButton);
        sendMouse(grip, QEvent::MouseButtonRelease, pressY + moves.value(moves.size() - 1),
                  Qt::NoButton);
    }
    QCOMPARE(help.helpPanelHeight(), qreal(height));
    QCOMPARE(help.scrollArea()->height(), height);
}

void tst_HelpViews::foldEndsWhereTheActionLeadsIt_data()
{
    // Each action after the first waits for the fold before it; the last one's fold is checked.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<qreal>("angle");
    QTest::addColumn<bool>("open");

    QTest::newRow("trigger opens") << QStringList{"trigger"} << springFoldMs() << qreal(180) << true;
    QTest::newRow("trigger again closes")
        << QStringList{"trigger", "trigger"} << springFoldMs() << qreal(0) << false;
    QTest::newRow("row click folds")
        << QStringList{"trigger", "row"} << CommandLineHelpView::foldAwayMs << qreal(0) << false;
    QTest::newRow("open as tab folds")
        << QStringList{"trigger", "open as tab"} << CommandLineHelpView::foldAwayMs << qreal(0) << false;
}

void tst_HelpViews::foldEndsWhereTheActionLeadsIt()
{
    QFETCH(QStringList, actions);
    QFETCH(int, durationMs);
    QFETCH(qreal, angle);
    QFETCH(bool, open);
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    CommandLineHelpView help(*state, true);
    help.resize(CommandLineHelpView::panelWidth, 500);
    help.show();
    QAbstractAnimation *fold = help.foldAnimation();
    for (const QString &action : actions) {
        QVERIFY(foldSettles(help));
        if (action == "trigger")
            QTest::mouseClick(help.trigger(), Qt::LeftButton);
        else if (action == "row")
            QVERIFY(clickRow(help.scrollArea(), help.list()->shownRows().value(0)));
        else
            QTest::mouseClick(help.openAsTabButton(), Qt::LeftButton);
    }
    // The flag is already final; only the drawing is still on its way, and the panel still shows.
    QCOMPARE(state->panel().showCommandHelp(), open);
    QCOMPARE(fold->state(), QAbstractAnimation::Running);
    QCOMPARE(fold->totalDuration(), durationMs);
    QVERIFY(help.panel()->isVisible());

    QVERIFY(foldSettles(help));
    QCOMPARE(help.trigger()->chevronAngle(), angle);
    QCOMPARE(help.panel()->isVisible(), open);
    QCOMPARE(help.panelOpacity(), open ? 1.0 : 0.0);
    // Settled open, the panel takes clicks again.
    QCOMPARE(help.panel()->testAttribute(Qt::WA_TransparentForMouseEvents), false);
}

void tst_HelpViews::toggleDuringFoldTurnsRoundFromWhereItStands_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("durationMs");

    QTest::newRow("spring") << false << springFoldMs();
    QTest::newRow("reduced motion fades") << true << CommandLineHelpView::reducedMotionFadeMs;
}

void tst_HelpViews::toggleDuringFoldTurnsRoundFromWhereItStands()
{
    QFETCH(bool, reduceMotion);
    QFETCH(int, durationMs);
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    state->panel().setReduceMotion(reduceMotion);
    CommandLineHelpView help(*state, true);
    help.resize(CommandLineHelpView::panelWidth, 500);
    help.show();
    auto *fold = qobject_cast<QVariantAnimation *>(help.foldAnimation());
    QVERIFY(fold);

    help.trigger()->click();
    QCOMPARE(fold->totalDuration(), durationMs);
    // Reduced motion turns the chevron at once and only fades the panel, evenly over time; the
    // spring turns the chevron with the fold.
    QCOMPARE(help.trigger()->chevronAngle(), qreal(reduceMotion ? 180 : 0));
    QVERIFY(QTest::qWaitFor([&] { return help.panelOpacity() > 0.1; }, waitMs));
    QCOMPARE(fold->state(), QAbstractAnimation::Running);
    if (reduceMotion)
        QVERIFY(qAbs(help.panelOpacity() - fold->currentValue().toReal() / durationMs) < 1e-6);

    const qreal opacity = help.panelOpacity();
    help.trigger()->click();
    QVERIFY(!state->panel().showCommandHelp());
    QCOMPARE(fold->state(), QAbstractAnimation::Running);
    QCOMPARE(help.panelOpacity(), opacity);
    if (reduceMotion)
        QCOMPARE(help.trigger()->chevronAngle(), qreal(0));
    // While it folds away the panel is drawn but takes no clicks.
    QVERIFY(help.panel()->testAttribute(Qt::WA_TransparentForMouseEvents));

    QVERIFY(foldSettles(help));
    QCOMPARE(help.trigger()->chevronAngle(), qreal(0));
    QVERIFY(help.panel()->isHidden());
    QCOMPARE(help.panelOpacity(), 0.0);
}

void tst_HelpViews::viewsFollowTheAppearance_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void tst_HelpViews::viewsFollowTheAppearance()
{
    QFETCH(bool, dark);
    StateFixture f;
    std::unique_ptr<LarkState> state = f.make();
    // Made in the other appearance, so what is checked below followed a change.
    state->preferences().setAppearance(dark ? Appearance::light : Appearance::dark);
    CommandLineHelpView compact(*state, true);
    HelpTabFullView tab(state->tabs(), state->preferences());
    state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
    state->panel().setShowCommandHelp(true);
    // Pictured over the surface it sits on in the panel, not the desktop's window colour.
    QPalette backdrop = compact.palette();
    backdrop.setColor(QPalette::Window, dark ? LarkTheme::darkL2() : QColor(Qt::white));
    compact.setPalette(backdrop);
    compact.resize(CommandLineHelpView::panelWidth + 24, 460);
    compact.show();
    tab.resize(450, 420);
    tab.show();
    QTest::keyClicks(tab.searchBar()->field(), "git");

    const LarkTheme theme = state->preferences().theme();
    for (QLineEdit *field : {compact.searchBar()->field(), tab.searchBar()->field()})
        QCOMPARE(field->palette().color(QPalette::Text), theme.fg());
    QCOMPARE(compact.shadowColor(), dark ? QColor::fromRgbF(0, 0, 0, 0.4f) : QColor(Qt::transparent));
    // Pictured once the filtered rows are laid out at the top of the list.
    QTRY_COMPARE(tab.list()->shownRows().value(0)->y(), 0);

    const QString suffix = dark ? "-dark.png" : "-light.png";
    const QImage compactShot = compact.grab().toImage();
    const QImage tabShot = tab.grab().toImage();
    QVERIFY(compactShot.save(artifactPath("help-compact" + suffix)));
    QVERIFY(tabShot.save(artifactPath("help-tab" + suffix)));
    // What the pictures show: each view's card in the appearance it changed to, and in the tab
    // the rows the search kept, each about git.
    const QColor compactCard = over(theme.L1(), backdrop.color(QPalette::Window));
    QVERIFY2(nearColor(mostCommonColor(compactShot), compactCard),
             qPrintable(mostCommonColor(compactShot).name()));
    const QColor tabCard = over(theme.L1(), tab.palette().color(QPalette::Window));
    QVERIFY2(nearColor(mostCommonColor(tabShot), tabCard), qPrintable(mostCommonColor(tabShot).name()));
    const QList<CommandLineHelpRow *> rows = tab.list()->shownRows();
    QVERIFY(!rows.isEmpty());
    for (CommandLineHelpRow *row : rows) {
        const CmdEntry &entry = row->entry();
        QVERIFY2((entry.commandText() + u' ' + entry.desc).contains(u"git"_qs, Qt::CaseInsensitive),
                 qPrintable(entry.commandText()));
        QVERIFY(row->isVisible());
    }
}

QTEST_MAIN(tst_HelpViews)
#include "tst_HelpViews.moc"
