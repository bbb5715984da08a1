/*
 * Checks that every way of changing the selected tab leaves the shared tab state and both layouts
 * agreeing on a single selection. The ways covered are clicks in the sidebar or top bar, keyboard
 * toggles, a phone request and closing a terminal. A data table pairs a starting selection with an
 * entry point and the expected result. Each row builds a fresh Rig, puts it in the start state,
 * fires the entry through use, and checks the outcome with verifyOneSelected. A second test stores
 * three session snapshots, builds state from them and checks that the sidebar marks only the
 * stored active tab.
 */
#include "help/CommandLineHelpView.h"
#include "models/TerminalSession.h"
#include "notes/NotesView.h"
#include "panel/NavBarView.h"
#include "panel/SidebarNavView.h"
#include "panel/SidebarTabList.h"
#include "state/SessionSnapshot.h"
#include "StateFixture.h"
#include "views/tabs/HelpTabButton.h"
#include "views/tabs/HelpTabRow.h"
#include "views/tabs/NotesTabButton.h"
#include "views/tabs/NotesTabRow.h"
#include "views/controls/SidebarIconButton.h"
#include "views/tabs/SidebarTabRow.h"
#include "views/tabs/TabButtonView.h"

#include <QAbstractButton>
#include <QTest>

#include <functional>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// What the panel shows before the entry point is used.
enum class Start { secondTab, notes, help };
// What is to be selected after it, by the tab's place: the first, second or a new third tab.
enum class Expect { first, second, third, notes, help };
// Each way a selection can change; use maps each one either to a click on a widget or to a direct
// call on the tab list, and the table rows choose which Start it runs from.
enum class Entry {
    sidebarRow,
    sidebarNotesRow,
    sidebarNotesClose,
    sidebarHelpClose,
    sidebarNewTab,
    topBarTab,
    topBarNotesTab,
    topBarNotesClose,
    topBarHelpClose,
    notesOpenAsTab,
    helpOpenAsTab,
    keyNotes,
    keyHelp,
    keyFirstTab,
    phoneSwitch,
    closeShownTab,
    closeTabBehind,
};

// Both tab layouts over one state, so each shows what is selected.
struct Rig {
    // Members initialize in declaration order, and this relies on it: the fixture comes before the
    // state it makes, the state before both views that hold it by reference, and first is read
    // before createSession adds second, so first is the session the state starts with.
    StateFixture fixture;
    std::unique_ptr<LarkState> state = fixture.make();
    SidebarNavView sidebar{*state};
    NavBarView topBar{*state};
    TerminalSession *first = state->tabs().sessions().first();
    TerminalSession *second = state->tabs().createSession();

    // Both views are resized and shown so their rows and tab buttons get geometry; the clicks in
    // use land at points computed from that geometry.
    Rig()
    {
        sidebar.resize(SidebarNavView::columnWidth, 640);
        sidebar.show();
        topBar.resize(720, 80);
        topBar.show();
    }

    SidebarTabList &list() const { return *sidebar.tabList(); }

    // Maps a table column to the content the selection should end on; third reads the last session
    // at call time, so it names the tab a new-tab entry added only when called after use.
    SelectedContent expected(Expect e) const
    {
        switch (e) {
        case Expect::first: return SelectedContent::terminal(first->id());
        case Expect::second: return SelectedContent::terminal(second->id());
        case Expect::third: return SelectedContent::terminal(state->tabs().sessions().last()->id());
        case Expect::notes: return SelectedContent::notes();
        case Expect::help: return SelectedContent::help();
        }
        // Not reached for the listed enumerators; it keeps every path returning a value.
        return {};
    }
};

// Clicks at a fixed point 40 pixels in and 16 down from the row's top-left corner, so the row must
// be at least that large to receive it.
void clickBody(QWidget *row)
{
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 16));
}

// A template because sidebar rows and top-bar tabs are used here only through closeMarkRect; the
// click lands at that rect's centre, converted to an integer point.
template<typename Tab>
void clickCloseMark(Tab *tab)
{
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->closeMarkRect().center().toPoint());
}

// Offsets 10 and 12 pixels from the card's top-left so the click falls inside the card rect rather
// than on its corner.
void clickTopBarTab(TabButtonBase *tab)
{
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->cardRect().topLeft().toPoint() + QPoint(10, 12));
}

// Every case returns, so the switch never falls through; click entries go through the widgets so
// their handlers run, while the key, phone and close entries call the tab list directly.
void use(Rig &rig, Entry entry)
{
    TabList &tabs = rig.state->tabs();
    switch (entry) {
    case Entry::sidebarRow: return clickBody(rig.list().row(rig.first->id()));
    case Entry::sidebarNotesRow: return clickBody(rig.list().notesRow());
    case Entry::sidebarNotesClose: return clickCloseMark(rig.list().notesRow());
    case Entry::sidebarHelpClose: return clickCloseMark(rig.list().helpRow());
    // The button is found by object name, so renaming it breaks this lookup and leaves nothing to
    // click.
    case Entry::sidebarNewTab:
        return QTest::mouseClick(
            rig.sidebar.findChild<SidebarIconButton *>(QStringLiteral("sidebarNewTabButton")),
            Qt::LeftButton);
    case Entry::topBarTab: return clickTopBarTab(rig.topBar.tabButton(rig.first->id()));
    case Entry::topBarNotesTab: return clickTopBarTab(rig.topBar.notesTab());
    case Entry::topBarNotesClose: return clickCloseMark(rig.topBar.notesTab());
    case Entry::topBarHelpClose: return clickCloseMark(rig.topBar.helpTab());
    case Entry::notesOpenAsTab:
        // Its button is in the notes' fold, made when the fold opens.
        rig.state->panel().setShowNotes(true);
        return rig.sidebar.findChild<NotesView *>()->openAsTabButton()->click();
    case Entry::helpOpenAsTab:
        // Unlike the notes case, no fold is opened first; the help view is taken as already
        // present among the sidebar's children.
        return rig.sidebar.findChild<CommandLineHelpView *>()->openAsTabButton()->click();
    case Entry::keyNotes: return tabs.toggleNotesTab();
    case Entry::keyHelp: return tabs.toggleHelpTab();
    // Looks the first session up at call time rather than using rig.first; in every start these
    // are the same session.
    case Entry::keyFirstTab: return tabs.switchToSession(tabs.sessions().first()->id());
    case Entry::phoneSwitch:
        // What the phone's server is given: the tabs as phones reach them.
        return static_cast<PhoneTabs &>(tabs).switchToSession(rig.first->id());
    // value() throws if no terminal is active; the table runs this only from starts where a
    // session stays active, including under notes, where the row expects notes to stay selected.
    case Entry::closeShownTab: return tabs.closeSession(tabs.activeSessionID().value());
    // Closes the first tab, which lies behind the help tab in the only row that uses this entry.
    case Entry::closeTabBehind: return tabs.closeSession(rig.first->id());
    }
}

// Exactly one thing looks selected in each layout, and it is the selected content.
void verifyOneSelected(Rig &rig, const SelectedContent &expected)
{
    // The model is checked first: the selection, both special-tab flags and, for a terminal, the
    // active session id must all agree with the expected content.
    QCOMPARE(rig.state->tabs().selected(), expected);
    QCOMPARE(rig.state->tabs().notesTabActive(), expected.isNotes());
    QCOMPARE(rig.state->tabs().helpTabActive(), expected.isHelp());
    if (expected.isTerminal())
        QCOMPARE(rig.state->tabs().activeSessionID(), std::optional<QUuid>(expected.sessionID()));

    // Collects the name of each sidebar row that reports itself active; terminals are named by
    // their id without braces, matching name below.
    QStringList sidebarActive;
    for (TerminalSession *tab : rig.state->tabs().sessions()) {
        if (rig.list().row(tab->id())->isActive())
            sidebarActive << tab->id().toString(QUuid::WithoutBraces);
    }
    // Notes and help rows can be absent, so each is null-checked before use.
    if (rig.list().notesRow() && rig.list().notesRow()->isActive())
        sidebarActive << QStringLiteral("notes");
    if (rig.list().helpRow())
        sidebarActive << QStringLiteral("help");

    // The same collection over the top bar's buttons, so both layouts are checked against the one
    // name.
    QStringList topBarActive;
    for (TerminalSession *tab : rig.state->tabs().sessions()) {
        if (rig.topBar.tabButton(tab->id())->isActive())
            topBarActive << tab->id().toString(QUuid::WithoutBraces);
    }
    if (rig.topBar.notesTab() && rig.topBar.notesTab()->isActive())
        topBarActive << QStringLiteral("notes");
    if (rig.topBar.helpTab())
        topBarActive << QStringLiteral("help");

    // Only one name is expected; comparing with a one-element list fails both when nothing is
    // marked and when two things are, for example the previous tab still marked alongside the new
    // one.
    const QString name = expected.isNotes() ? QStringLiteral("notes")
                       : expected.isHelp()  ? QStringLiteral("help")
                                            : expected.sessionID().toString(QUuid::WithoutBraces);
    QCOMPARE(sidebarActive, QStringList{name});
    QCOMPARE(topBarActive, QStringList{name});
}

} // namespace

// Registers the enums with Qt's metatype system, which QTest::addColumn and QFETCH need for these
// column types.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(Entry)

class tst_TabSelection : public QObject {
    Q_OBJECT

private slots:
    void everyEntryPointLeavesOneThingSelected_data();
    void everyEntryPointLeavesOneThingSelected();
    void aRestoreSelectsTheStoredTab();
};

// Each row reads as start, entry point, then the content expected afterwards; the names become the
// data tags shown when a row fails.
void tst_TabSelection::everyEntryPointLeavesOneThingSelected_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Expect>("expected");
    const struct {
        const char *name;
        Start start;
        Entry entry;
        Expect expected;
    } rows[] = {
        {"sidebar row from notes", Start::notes, Entry::sidebarRow, Expect::first},
        {"sidebar row from help", Start::help, Entry::sidebarRow, Expect::first},
        {"sidebar notes row", Start::secondTab, Entry::sidebarNotesRow, Expect::notes},
        {"sidebar notes row from help", Start::help, Entry::sidebarNotesRow, Expect::notes},
        {"sidebar notes closed while shown", Start::notes, Entry::sidebarNotesClose, Expect::second},
        {"sidebar notes closed from behind", Start::secondTab, Entry::sidebarNotesClose, Expect::second},
        {"sidebar help closed", Start::help, Entry::sidebarHelpClose, Expect::second},
        {"sidebar new tab from notes", Start::notes, Entry::sidebarNewTab, Expect::third},
        {"top bar tab from notes", Start::notes, Entry::topBarTab, Expect::first},
        {"top bar tab from help", Start::help, Entry::topBarTab, Expect::first},
        {"top bar notes tab", Start::secondTab, Entry::topBarNotesTab, Expect::notes},
        {"top bar notes closed while shown", Start::notes, Entry::topBarNotesClose, Expect::second},
        {"top bar help closed", Start::help, Entry::topBarHelpClose, Expect::second},
        {"notes opened as a tab from help", Start::help, Entry::notesOpenAsTab, Expect::notes},
        {"help opened as a tab from notes", Start::notes, Entry::helpOpenAsTab, Expect::help},
        {"help opened as a tab", Start::secondTab, Entry::helpOpenAsTab, Expect::help},
        {"key: notes", Start::secondTab, Entry::keyNotes, Expect::notes},
        {"key: notes again", Start::notes, Entry::keyNotes, Expect::second},
        {"key: notes from help", Start::help, Entry::keyNotes, Expect::notes},
        {"key: help", Start::notes, Entry::keyHelp, Expect::help},
        {"key: help again", Start::help, Entry::keyHelp, Expect::second},
        {"key: first tab from notes", Start::notes, Entry::keyFirstTab, Expect::first},
        {"phone switch from notes", Start::notes, Entry::phoneSwitch, Expect::first},
        {"phone switch from help", Start::help, Entry::phoneSwitch, Expect::first},
        {"shown tab closed", Start::secondTab, Entry::closeShownTab, Expect::first},
        {"tab in front closed under notes", Start::notes, Entry::closeShownTab, Expect::notes},
        {"tab behind closed under help", Start::help, Entry::closeTabBehind, Expect::help},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.start << row.entry << row.expected;
}

void tst_TabSelection::everyEntryPointLeavesOneThingSelected()
{
    QFETCH(Start, start);
    QFETCH(Entry, entry);
    QFETCH(Expect, expected);
    // A new Rig per row, so each one starts from the fixture's fresh state holding just the first
    // and second sessions.
    Rig rig;
    // The notes tab is open in every start, so that closing and selecting it are both there.
    rig.state->tabs().openNotesTab();
    // Notes needs nothing more because the notes tab was just opened; help opens over notes, and
    // secondTab switches back to a terminal with notes still open.
    switch (start) {
    case Start::secondTab: rig.state->tabs().switchToSession(rig.second->id()); break;
    case Start::notes: break;
    case Start::help: rig.state->tabs().openHelpTab(); break;
    }
    use(rig, entry);
    verifyOneSelected(rig, rig.expected(expected));
}

// The stored tab that was shown comes back selected, and nothing else looks selected.
void tst_TabSelection::aRestoreSelectsTheStoredTab()
{
    // Uses a fixture directly, without a Rig, so the state is made only after the snapshots are
    // stored.
    StateFixture fixture;
    // Three default snapshots titled tab 1 to tab 3; only the middle one is marked active.
    QList<SessionSnapshot> stored(3);
    for (int i = 0; i < stored.size(); ++i)
        stored[i].title = QStringLiteral("tab %1").arg(i + 1);
    stored[1].isActive = true;
    // The encoded list goes under the key the made state restores its sessions from.
    fixture.store(QStringLiteral("Wendlark.sessionSnapshots"), SessionSnapshot::encodeList(stored));
    auto state = fixture.make();
    QCOMPARE(state->tabs().sessions().size(), 3);
    // Index 1 must still hold tab 2, showing that order survives encoding and restore.
    TerminalSession *shown = state->tabs().sessions().at(1);
    QCOMPARE(shown->title(), QStringLiteral("tab 2"));
    QCOMPARE(state->tabs().selected(), SelectedContent::terminal(shown->id()));
    // The sidebar is built after restore, so its rows must take their active mark from the
    // restored selection; counting every row proves only one is marked.
    SidebarNavView sidebar(*state);
    int active = 0;
    for (TerminalSession *tab : state->tabs().sessions())
        active += sidebar.tabList()->row(tab->id())->isActive() ? 1 : 0;
    QCOMPARE(active, 1);
    QVERIFY(sidebar.tabList()->row(shown->id())->isActive());
}

QTEST_MAIN(tst_TabSelection)
#include "tst_TabSelection.moc"
