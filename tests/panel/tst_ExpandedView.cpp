#include "geometry/PanelContentLayout.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/NavBarView.h"
#include "panel/SidebarNavView.h"
#include "StateFixture.h"
#include "views/ResizeHandleView.h"
#include "views/TerminalContainerView.h"
#include "views/TerminalSessionView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

using namespace wendlark;
using namespace wendlark::test;
using Content = ExpandedView::Content;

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
};

void tst_ExpandedView::contentFollowsTheSelectedTab_data()
{
    QTest::addColumn<bool>("hasSession");
    QTest::addColumn<bool>("notes");
    QTest::addColumn<bool>("help");
    QTest::addColumn<Content>("expected");
    QTest::newRow("terminal") << true << false << false << Content::terminal;
    QTest::newRow("notes") << true << true << false << Content::notes;
    QTest::newRow("help") << true << false << true << Content::help;
    QTest::newRow("notes wins over help") << true << true << true << Content::notes;
    QTest::newRow("no session, tabs selected") << false << true << true << Content::empty;
    QTest::newRow("no session") << false << false << false << Content::empty;
}

// The rule, and the widgets that show it: only the chosen content is visible, and the navigation
// only while a session is active.
void tst_ExpandedView::contentFollowsTheSelectedTab()
{
    QFETCH(bool, hasSession);
    QFETCH(bool, notes);
    QFETCH(bool, help);
    QFETCH(Content, expected);
    QCOMPARE(ExpandedView::contentFor(hasSession, notes, help), expected);

    StateFixture f;
    auto state = f.make();
    if (!hasSession)
        state->setActiveSessionID(std::nullopt);
    else if (!state->activeSession())
        state->createSession();
    ExpandedView view(*state);
    view.resize(720, 500);
    view.show();
    state->setNotesTabActive(notes);
    state->setHelpTabActive(help);
    QCOMPARE(view.content(), expected);
    QCOMPARE(view.terminalContainer()->isVisible(), expected == Content::terminal);
    QCOMPARE(view.emptyState() && view.emptyState()->isVisible(), expected == Content::empty);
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
    auto state = f.make();
    state->setActiveSessionID(std::nullopt);
    ExpandedView view(*state);
    state->setDockedEdge(docked);
    const QList<ResizeEdge> edges = view.handleEdges();
    QCOMPARE(edges.size(), 5);
    for (ResizeEdge edge : edges) {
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
    auto state = f.make();
    state->setActiveSessionID(std::nullopt);
    const qsizetype before = state->sessions().size();
    ExpandedView view(*state);
    view.resize(720, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.content(), Content::empty);
    // The resize handles stay over the empty state.
    QCOMPARE(view.handleEdges().size(), 5);
    auto *button = view.emptyState()->findChild<QAbstractButton *>(QStringLiteral("newSessionButton"));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(state->sessions().size(), before + 1);
    QVERIFY(state->activeSession());
    QCOMPARE(view.content(), Content::terminal);
    QCOMPARE(view.terminalArea()->session(), state->activeSession());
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
    TerminalSession *session = state->createSession();
    ExpandedView view(*state);
    view.resize(state->expandedSize().toSize());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.terminalArea()->session(), session);
    QCOMPARE(QSizeF(view.terminalArea()->size()), state->terminalContentSize(layout));
    QCOMPARE(view.terminalContainer()->geometry(),
             PanelContentLayout::contentArea(view.size(), layout).toRect());

    const TabLayout other = layout == TabLayout::topBar ? TabLayout::leftSidebar : TabLayout::topBar;
    state->setTabLayout(other);
    view.resize(state->expandedSize().toSize());
    QCOMPARE(view.terminalArea()->session(), session);
    QCOMPARE(QSizeF(view.terminalArea()->size()), state->terminalContentSize(other));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_ExpandedView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ExpandedView.moc"
