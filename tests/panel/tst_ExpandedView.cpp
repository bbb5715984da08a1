/*
 * Tests the expanded panel against the tab state it shows. The cases cover which content appears
 * for the selected tab, where the resize handles sit relative to the docked edge, how the empty
 * state opens a session, how the terminal is sized in each tab layout, how the find bar behaves
 * when the terminal is left and then shown again, how the help tab's query resets, and how long
 * the session notice stays. Most cases build a LarkState with StateFixture and an ExpandedView
 * over it, then change the state and check the widgets. The find bar case uses Panel instead,
 * which runs the real daemon with a shell so there is real output to search.
 */
#include "DaemonStateFixture.h"
#include "geometry/PanelContentLayout.h"
#include "help/CmdEntryTable.h"
#include "help/CommandLineHelpSearchBar.h"
#include "help/HelpTabFullView.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/NavBarView.h"
#include "panel/SidebarNavView.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "views/terminal/FindBarView.h"
#include "views/frame/NoticeLine.h"
#include "views/frame/ResizeHandleView.h"
#include "views/terminal/TerminalContainerView.h"
#include "views/terminal/TerminalSessionView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace wendlark;
using namespace wendlark::test;
using Content = ExpandedView::Content;

namespace {

// A failure bound for a real shell, not a timing claim.
constexpr int shellWaitMs = 10000;

// The ways of taking the terminal, or the help tab, out of view. In the help test the helpTab
// value means switching back to the terminal session instead.
enum class Away { notesTab, helpTab, collapse };

// The panel over a tab of the real daemon running /bin/sh, shown.
struct Panel : DaemonStateFixture {
    // Created only once startState has succeeded, so it stays null when start returns false early.
    std::unique_ptr<ExpandedView> view;

    bool start()
    {
        usePlainShell();
        if (!startState())
            return false;
        view = std::make_unique<ExpandedView>(*state);
        view->resize(720, 500);
        view->show();
        // False if the prompt has not reached the active tab's screen within shellWaitMs. The view
        // is already shown by then.
        return QTest::qWaitFor([this] { return screenText(tab()).contains("$ "); }, shellWaitMs);
    }

    // Null whenever the state has no active session.
    TerminalSession *tab() const { return state->tabs().activeSession(); }

    // Runs `command` in the shell of `tab` and waits for `output` on its screen.
    static bool run(TerminalSession *tab, const QString &command, const QString &output)
    {
        // The carriage return acts as the Enter key. The lambda below captures `tab` and `output`
        // by reference, which holds because qWaitFor returns before this function does.
        tab->send(command + QLatin1Char('\r'));
        return QTest::qWaitFor([&] { return screenText(tab).contains(output); }, shellWaitMs);
    }

    // Null while no find bar exists; the find bar test relies on that null to see the bar gone.
    FindBarView *findBar() const { return view->terminalContainer()->findBar(); }

    // Leaves the terminal as `away` says; what it returns brings the terminal back.
    std::function<void()> leave(Away away)
    {
        // Read while the terminal's tab is still active, so the help case can switch back to this
        // same session afterwards.
        const QUuid id = tab()->id();
        switch (away) {
        case Away::notesTab:
            state->tabs().openNotesTab();
            // The notes case comes back by closing the notes tab rather than by switching; the
            // test then expects the terminal to be visible again.
            return [this] { state->tabs().closeNotesTab(); };
        case Away::helpTab:
            state->tabs().openHelpTab();
            return [this, id] { state->tabs().switchToSession(id); };
        // Collapsing is modelled by hiding the whole view, and coming back by showing it.
        case Away::collapse: view->hide(); return [this] { view->show(); };
        }
        // Reached only for a value outside the enum. Calling the empty std::function it returns
        // would throw std::bad_function_call.
        return {};
    }
};

} // namespace

// These declarations let QTest::addColumn and QFETCH carry the two enums through the data rows.
Q_DECLARE_METATYPE(Away)
Q_DECLARE_METATYPE(wendlark::SelectedContent::Kind)

class tst_ExpandedView : public QObject {
    Q_OBJECT

private slots:
    void contentFollowsTheSelectedTab_data();
    void contentFollowsTheSelectedTab();
    void handlesStayOffTheDockedEdge_data();
    void handlesStayOffTheDockedEdge();
    void theEmptyStateCreatesASession();
    void eachLayoutGivesTheTerminalTheSizeItsShellStartedWith_data();
    void eachLayoutGivesTheTerminalTheSizeItsShellStartedWith();
    void findBarLeavesWithTheTerminalAndCountsAgainOnReturn_data();
    void findBarLeavesWithTheTerminalAndCountsAgainOnReturn();
    void helpTabStartsWithAnEmptyQueryEachTimeItIsShown_data();
    void helpTabStartsWithAnEmptyQueryEachTimeItIsShown();
    void theSessionNoticeShowsUntilDismissedOrClosed_data();
    void theSessionNoticeShowsUntilDismissedOrClosed();
};

void tst_ExpandedView::contentFollowsTheSelectedTab_data()
{
    QTest::addColumn<bool>("hasSession");
    QTest::addColumn<SelectedContent::Kind>("selected");
    QTest::addColumn<Content>("expected");
    QTest::newRow("terminal") << true << SelectedContent::Kind::terminal << Content::terminal;
    QTest::newRow("notes") << true << SelectedContent::Kind::notes << Content::notes;
    QTest::newRow("help") << true << SelectedContent::Kind::help << Content::help;
    // Without a session the empty state wins over the selection, even when the notes tab has been
    // opened.
    QTest::newRow("no session, notes selected")
        << false << SelectedContent::Kind::notes << Content::empty;
    QTest::newRow("no session") << false << SelectedContent::Kind::terminal << Content::empty;
}

namespace {

// A state without tabs: one that started without a screen to size them for.
std::unique_ptr<LarkState> stateWithoutTabs(StateFixture &f)
{
    // With an empty screen layout, make() builds a state with no tabs; the test checks this
    // through activeSession() being null.
    f.screens = ScreenLayout();
    auto state = f.make();
    // Restored after make(), so the fixture has a 1440×875 frame again for anything built later.
    // The state already made keeps no tabs.
    f.screens = StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 1440, 875));
    return state;
}

void select(LarkState &state, SelectedContent::Kind kind)
{
    switch (kind) {
    // Nothing to do here: when a state has a session, its active tab is already the terminal.
    case SelectedContent::Kind::terminal: break;
    case SelectedContent::Kind::notes: state.tabs().openNotesTab(); break;
    case SelectedContent::Kind::help: state.tabs().openHelpTab(); break;
    }
}

} // namespace

// The rule, and the widgets that show it: only the chosen content is visible, and the navigation
// only while a session is active.
void tst_ExpandedView::contentFollowsTheSelectedTab()
{
    QFETCH(bool, hasSession);
    QFETCH(SelectedContent::Kind, selected);
    QFETCH(Content, expected);

    StateFixture f;
    auto state = hasSession ? f.make() : stateWithoutTabs(f);
    QCOMPARE(state->tabs().activeSession() != nullptr, hasSession);
    ExpandedView view(*state);
    view.resize(720, 500);
    view.show();
    // Selected after the view is shown, so the view has to follow state changes and not just its
    // first build.
    select(*state, selected);
    QCOMPARE(view.content(), expected);
    QCOMPARE(view.terminalContainer()->isVisible(), expected == Content::terminal);
    // emptyState() may be null while a session exists, so the check tests the pointer first.
    QCOMPARE(view.emptyState() && view.emptyState()->isVisible(), expected == Content::empty);
    // Both layouts are checked in turn on the same view. Only the navigation of the current layout
    // may be visible, and only while content other than empty is shown.
    for (TabLayout layout : {TabLayout::leftSidebar, TabLayout::topBar}) {
        state->setTabLayout(layout);
        QWidget *navigation = layout == TabLayout::leftSidebar ? static_cast<QWidget *>(view.sidebar())
                                                               : view.navBar();
        QWidget *other = layout == TabLayout::leftSidebar ? static_cast<QWidget *>(view.navBar())
                                                          : view.sidebar();
        QVERIFY(navigation);
        QCOMPARE(navigation->isVisible(), expected != Content::empty);
        QVERIFY(!other || !other->isVisible());
    }
}

void tst_ExpandedView::handlesStayOffTheDockedEdge_data()
{
    QTest::addColumn<ScreenEdge>("docked");
    QTest::newRow("left") << ScreenEdge::left;
    QTest::newRow("right") << ScreenEdge::right;
    QTest::newRow("top") << ScreenEdge::top;
    QTest::newRow("bottom") << ScreenEdge::bottom;
}

void tst_ExpandedView::handlesStayOffTheDockedEdge()
{
    QFETCH(ScreenEdge, docked);
    StateFixture f;
    auto state = stateWithoutTabs(f);
    ExpandedView view(*state);
    state->panel().setDockedEdge(docked);
    const QList<ResizeEdge> edges = view.handleEdges();
    // The count stays at 5 whichever edge is docked.
    QCOMPARE(edges.size(), 5);
    for (ResizeEdge edge : edges) {
        // A handle breaks the rule if it moves the docked side. For example, with the panel docked
        // left, no edge for which movesLeft is true may be among the handles.
        const bool touches = (docked == ScreenEdge::left && movesLeft(edge))
                          || (docked == ScreenEdge::right && movesRight(edge))
                          || (docked == ScreenEdge::top && movesTop(edge))
                          || (docked == ScreenEdge::bottom && movesBottom(edge));
        QVERIFY(!touches);
    }
}

void tst_ExpandedView::theEmptyStateCreatesASession()
{
    StateFixture f;
    auto state = stateWithoutTabs(f);
    const qsizetype before = state->tabs().sessions().size();
    ExpandedView view(*state);
    view.resize(720, 500);
    view.show();
    // The test waits for the window to be exposed so that the later mouse click is actually
    // delivered to the button.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.content(), Content::empty);
    // The resize handles stay over the empty state.
    QCOMPARE(view.handleEdges().size(), 5);
    auto *button = view.emptyState()->findChild<QAbstractButton *>(QStringLiteral("newSessionButton"));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // A click adds exactly one session, which then becomes active and is shown in the terminal
    // area.
    QCOMPARE(state->tabs().sessions().size(), before + 1);
    QVERIFY(state->tabs().activeSession());
    QCOMPARE(view.content(), Content::terminal);
    QCOMPARE(view.terminalArea()->session(), state->tabs().activeSession());
}

void tst_ExpandedView::theSessionNoticeShowsUntilDismissedOrClosed_data()
{
    QTest::addColumn<bool>("byTheCross");
    QTest::newRow("its cross") << true;
    QTest::newRow("the panel closing") << false;
}

// The notice of the session: a line over the foot of the content, above the save problem, with
// the whole text; its cross, or the end of the opening that showed it, puts it away for the run.
void tst_ExpandedView::theSessionNoticeShowsUntilDismissedOrClosed()
{
    QFETCH(bool, byTheCross);
    StateFixture f;
    auto state = f.make();
    // Repeated four times so that the text wraps inside the 720-wide panel. That makes the height
    // check against heightForWidth meaningful.
    const QString notice = QStringLiteral("A notice long enough to wrap in the panel: ").repeated(4);
    state->panel().setSessionNotice(notice);
    ExpandedView view(*state);
    view.resize(720, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The notice belongs to an opening of the panel. Collapsing ends that opening, and the later
    // expand shows that the notice does not come back.
    state->expand();

    NoticeLine *line = view.sessionNotice();
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), notice);
    const QRect content =
        PanelContentLayout::contentArea(view.size(), state->preferences().tabLayout()).toRect();
    QVERIFY(content.contains(line->geometry()));
    // The notice sits at the foot of the content area, sharing its bottom edge.
    QCOMPARE(line->geometry().bottom(), content.bottom());
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
    QVERIFY(line->dismissButton()->isVisible());

    if (byTheCross)
        QTest::mouseClick(line->dismissButton(), Qt::LeftButton);
    else
        state->panel().collapse();
    QVERIFY(line->isHidden());
    // Dismissing the notice also clears the text in the state, which is why the second expand
    // finds nothing to show.
    QVERIFY(state->panel().sessionNotice().isEmpty());
    state->expand();
    QVERIFY(line->isHidden());
}

void tst_ExpandedView::eachLayoutGivesTheTerminalTheSizeItsShellStartedWith_data()
{
    QTest::addColumn<TabLayout>("layout");
    QTest::newRow("sidebar") << TabLayout::leftSidebar;
    QTest::newRow("top bar") << TabLayout::topBar;
}

// A tab's shell starts at LarkState's idea of the terminal's size; the panel must then give the
// terminal exactly that size, or every new tab would start wrong. Switching the layout keeps the
// session and resizes the terminal to the new layout's area.
void tst_ExpandedView::eachLayoutGivesTheTerminalTheSizeItsShellStartedWith()
{
    QFETCH(TabLayout, layout);
    StateFixture f;
    auto state = f.make();
    state->setTabLayout(layout);
    // Created after the layout is set, so this session's shell starts at the terminal size for
    // that layout.
    TerminalSession *session = state->tabs().createSession();
    ExpandedView view(*state);
    // The view takes the size the state expects for an expanded panel. This is the only size at
    // which terminalContentSize applies.
    view.resize(state->panel().expandedSize().toSize());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.terminalArea()->session(), session);
    // The sizes are compared as QSizeF because terminalContentSize is fractional.
    QCOMPARE(QSizeF(view.terminalArea()->size()), state->panel().terminalContentSize(layout));
    QCOMPARE(view.terminalContainer()->geometry(),
             PanelContentLayout::contentArea(view.size(), layout).toRect());

    const TabLayout other = layout == TabLayout::topBar ? TabLayout::leftSidebar : TabLayout::topBar;
    // The view is resized by hand to the new expanded size. The same session must stay in the
    // terminal area, not be replaced.
    state->setTabLayout(other);
    view.resize(state->panel().expandedSize().toSize());
    QCOMPARE(view.terminalArea()->session(), session);
    QCOMPARE(QSizeF(view.terminalArea()->size()), state->panel().terminalContentSize(other));
}

void tst_ExpandedView::findBarLeavesWithTheTerminalAndCountsAgainOnReturn_data()
{
    QTest::addColumn<Away>("away");
    QTest::newRow("notes tab") << Away::notesTab;
    QTest::newRow("help tab") << Away::helpTab;
    QTest::newRow("panel collapsed") << Away::collapse;
}

// Leaving the terminal takes the find bar and the terminal's mark away; coming back shows a bar
// that has counted again (what the shell printed meanwhile included), with the field focused and
// the steps enabled.
void tst_ExpandedView::findBarLeavesWithTheTerminalAndCountsAgainOnReturn()
{
    QFETCH(Away, away);
    Panel p;
    QVERIFY(p.start());
    TerminalSession *tab = p.tab();
    // The command lines hold the word cut by quotes; only the output holds it whole.
    QVERIFY(Panel::run(tab, QStringLiteral("echo FIND''ME-1 find''me-2"),
                       QStringLiteral("FINDME-1 findme-2")));
    p.state->panel().setFindVisible(true);
    QVERIFY(p.findBar());
    p.state->panel().setFindQuery(QStringLiteral("findme"));
    // 2: both "FINDME-1" and "findme-2" match "findme", so the match ignores case. The echoed
    // command line holds no match because of the quotes.
    QCOMPARE(p.findBar()->countText(), QStringLiteral("2"));
    QVERIFY(tab->engine().currentMatch());

    const auto comeBack = p.leave(away);
    QVERIFY(!p.view->terminalContainer()->isVisible());
    QVERIFY(!p.findBar());
    // Leaving the terminal clears the engine's current match while the query stays set in the
    // state.
    QVERIFY(!tab->engine().currentMatch());
    // The shell prints on while the terminal is away; the query and the open flag stay.
    QVERIFY(Panel::run(tab, QStringLiteral("echo FIND''ME-3"), QStringLiteral("FINDME-3")));
    QVERIFY(p.state->panel().findVisible());

    comeBack();
    QVERIFY(p.view->terminalContainer()->isVisible());
    FindBarView *bar = p.findBar();
    QVERIFY(bar);
    QCOMPARE(bar->field()->text(), QStringLiteral("findme"));
    // 3: the two earlier matches plus "FINDME-3", printed while the terminal was away. This shows
    // the bar counted again on return rather than keeping its old count.
    QCOMPARE(bar->countText(), QStringLiteral("3"));
    QVERIFY(bar->findChild<QAbstractButton *>(QStringLiteral("findNext"))->isEnabled());
    QVERIFY(bar->findChild<QAbstractButton *>(QStringLiteral("findPrevious"))->isEnabled());
    QVERIFY(tab->engine().currentMatch());
}

void tst_ExpandedView::helpTabStartsWithAnEmptyQueryEachTimeItIsShown_data()
{
    QTest::addColumn<Away>("away");
    QTest::newRow("notes tab") << Away::notesTab;
    // The row is named for what the helpTab value does in this test: it switches to the terminal
    // session (see the switch below).
    QTest::newRow("a terminal tab") << Away::helpTab;
    QTest::newRow("panel collapsed") << Away::collapse;
}

void tst_ExpandedView::helpTabStartsWithAnEmptyQueryEachTimeItIsShown()
{
    QFETCH(Away, away);
    StateFixture f;
    auto state = f.make();
    state->tabs().createSession();
    ExpandedView view(*state);
    view.resize(720, 500);
    view.show();
    state->tabs().openHelpTab();
    auto *help = view.findChild<HelpTabFullView *>();
    QVERIFY(help && help->isVisible());
    // With an empty query the count label shows the total number of commands in CmdEntryTable.
    const QString all = QString::number(CmdEntryTable::allCmds().size());
    QCOMPARE(help->countLabel()->text(), all);
    QTest::keyClicks(help->searchBar()->field(), QStringLiteral("git"));
    // Typing "git" narrows the list, so the count changes. The later check that it equals `all`
    // again then proves the query was reset.
    QVERIFY(help->countLabel()->text() != all);

    std::function<void()> comeBack;
    switch (away) {
    case Away::notesTab:
        state->tabs().openNotesTab();
        comeBack = [&] { state->tabs().openHelpTab(); };
        break;
    case Away::helpTab:
        // The help tab is open, so switching to the active session's id goes back to its terminal.
        state->tabs().switchToSession(state->tabs().activeSession()->id());
        comeBack = [&] { state->tabs().openHelpTab(); };
        break;
    // Covers Away::collapse.
    default:
        view.hide();
        comeBack = [&] { view.show(); };
        break;
    }
    QVERIFY(!help->isVisible());
    comeBack();
    // The same HelpTabFullView instance is shown again, so the empty query comes from a reset, not
    // from a rebuilt widget.
    QCOMPARE(view.findChild<HelpTabFullView *>(), help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->searchBar()->field()->text(), QString());
    QCOMPARE(help->countLabel()->text(), all);
}

int main(int argc, char **argv)
{
    // Widgets need a QApplication before any view is built. qExec then runs each private slot once
    // per data row.
    QApplication app(argc, argv);
    tst_ExpandedView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ExpandedView.moc"
