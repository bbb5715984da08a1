// The top bar against a real LarkState in a temporary folder: each control calls the right state
// operation, the strip follows the sessions and the notes and help tabs, New Tab stops at the tab
// limit, drops reorder (junk is accepted and ignored), rename and close go through their dialogs,
// and screenshots of the bar in both appearances.

#include "models/NotesStore.h"
#include "models/SettingsSnapshot.h"
#include "models/TerminalSession.h"
#include "panel/NavBarView.h"
#include "state/LarkState.h"
#include "ImageColors.h"
#include "TabStatusFixture.h"
#include "views/tabs/HelpTabButton.h"
#include "views/controls/LarkPopover.h"
#include "views/controls/LarkSheet.h"
#include "views/controls/NavIconButton.h"
#include "views/controls/NavTriggerButton.h"
#include "views/tabs/NotesTabButton.h"
#include "views/tabs/TabButtonView.h"
#include "views/tabs/TabRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include "terminal/TerminalEngine.h"

#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Builds a NavBarView over a real LarkState for each test. The members are declared in the order
// they depend on each other: fixture is built first, state is made from it, and bar holds *state.
// C++ destroys members in reverse order, so the bar goes before the state and the state before the
// fixture.
struct BarRig {
    // With shells the tabs live and take their statuses from what they read.
    ShellStateFixture fixture;
    // Owned here and filled in the member-init list from fixture.make(), before the constructor
    // body runs.
    std::unique_ptr<LarkState> state;
    // Created in the constructor body, after the layout is set, so the bar starts with the top-bar
    // layout already in place.
    std::unique_ptr<NavBarView> bar;

    // Defaults are 760 px wide with no shells. setTabLayout(topBar) is why the "layout switch" row
    // in controlsActOnTheState expects topBar before the click.
    explicit BarRig(int width = 760, bool shells = false) : fixture(shells), state(fixture.make())
    {
        state->setTabLayout(TabLayout::topBar);
        bar = std::make_unique<NavBarView>(*state);
        // The height always comes from preferredHeight, so tests vary only the width. The bar is
        // shown so that isVisible checks and geometry on its children mean something.
        bar->resize(width, NavBarView::preferredHeight());
        bar->show();
    }

    // Looks up a descendant of the bar by objectName and casts it to T, which is QWidget by
    // default. On a miss it logs the name and returns null, so the failing test shows which name
    // was missing.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        T *widget = bar->findChild<T *>(name);
        if (!widget)
            qWarning("no widget %s", qPrintable(name));
        return widget;
    }

    // QTest clicks at the widget's centre when no position is given. The lookup goes through find,
    // so only the name is checked, not the type.
    void click(const QString &name) { QTest::mouseClick(find(name), Qt::LeftButton); }

    // A snapshot of the session ids in the state's order. The reorder tests compare these lists to
    // check their results.
    QList<QUuid> order() const
    {
        QList<QUuid> ids;
        for (TerminalSession *session : state->tabs().sessions())
            ids.append(session->id());
        return ids;
    }

    // Maps a session index to its button through the session's id, so the index must lie within
    // sessions().
    TabButtonView *tab(int index) const
    {
        return bar->tabButton(state->tabs().sessions().at(index)->id());
    }

    // Clicks at an offset of (10, 12) from the card's top-left corner. This lands the press on the
    // card instead of at the widget's centre.
    void clickBody(TabButtonBase *tab)
    {
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->cardRect().topLeft().toPoint() + QPoint(10, 12));
    }

    // Moves the pointer first so the tab sees a hover before the press. An inactive tab's close
    // mark takes clicks only while hovered (see anInactiveTabsCloseMarkIgnoresClicksUntilHovered).
    void clickCloseMark(TabButtonBase *tab)
    {
        QTest::mouseMove(tab, tab->closeMarkRect().center().toPoint());
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->closeMarkRect().center().toPoint());
    }

    // Drops `text` on `target` as a drag from anywhere would, and says whether it was accepted.
    static bool drop(QWidget *target, const QString &text)
    {
        // The mime data lives on the stack for the whole call, and both events point at it.
        QMimeData data;
        data.setText(text);
        const QPointF at = QRectF(target->rect()).center();
        // Qt delivers a drop only to a widget that accepted the drag enter. A refused enter
        // therefore returns false before any drop is sent.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        // The drop goes at the same point. The result says only whether the drop was accepted, not
        // whether the order changed.
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
};

// Polls with QTest::qWaitFor until a child of type T appears; an empty name matches any child.
// qWaitFor's result is discarded because the caller checks the returned pointer, which stays null
// on timeout.
template<typename T>
T *waitForChild(QWidget *parent, const QString &name = QString())
{
    // Assigned inside the lambda, so the last lookup is what gets returned.
    T *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = parent->findChild<T *>(name)) != nullptr; });
    return found;
}

} // namespace

// Each slot builds its own BarRig, so no state carries from one test to the next. Each _data slot
// supplies the rows for the slot with the same name.
class tst_NavBarView : public QObject {
    Q_OBJECT

private slots:
    // Columns: the control's objectName, the property it changes, and that property's value before
    // and after one click.
    void controlsActOnTheState_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("after");

        // Each row flips one control from its starting value to the other value.
        QTest::newRow("layout switch")
            << "layoutSwitch" << QByteArray("tabLayout") << QVariant::fromValue(TabLayout::topBar)
            << QVariant::fromValue(TabLayout::leftSidebar);
        QTest::newRow("appearance") << "appearanceButton" << QByteArray("appearance")
                                    << QVariant::fromValue(Appearance::dark)
                                    << QVariant::fromValue(Appearance::light);
        QTest::newRow("pin") << "pinButton" << QByteArray("isPinned") << QVariant(false)
                             << QVariant(true);
        QTest::newRow("settings") << "settingsButton" << QByteArray("showSettings") << QVariant(false)
                                  << QVariant(true);
        QTest::newRow("notes") << "notesTrigger" << QByteArray("showNotes") << QVariant(false)
                               << QVariant(true);
        QTest::newRow("help") << "helpTrigger" << QByteArray("showCommandHelp") << QVariant(false)
                              << QVariant(true);
    }

    void controlsActOnTheState()
    {
        QFETCH(QString, control);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, before);
        QFETCH(QVariant, after);
        // A default rig: 760 px wide and no shells.
        BarRig rig;
        // The panel's flags are its store's; the rest are the preferences'.
        QObject *owner = rig.state->panel().metaObject()->indexOfProperty(property) >= 0
                           ? static_cast<QObject *>(&rig.state->panel())
                           : &rig.state->preferences();
        // QVariant equality compares the enum or bool held in each row.
        QCOMPARE(owner->property(property), before);
        rig.click(control);
        QCOMPARE(owner->property(property), after);
    }

    void appearanceAndPinShowTheirStateAndTooltips()
    {
        BarRig rig;
        // The two toggles start dark and unpinned. Each icon and tooltip names what a click would
        // do next.
        auto *appearance = rig.find<NavIconButton>(QStringLiteral("appearanceButton"));
        auto *pin = rig.find<NavIconButton>(QStringLiteral("pinButton"));
        QCOMPARE(appearance->icon(), QStringLiteral("sun.max.fill"));
        QCOMPARE(appearance->toolTip(), QStringLiteral("Switch to Light Mode"));
        QCOMPARE(pin->icon(), QStringLiteral("pin.slash"));
        QCOMPARE(pin->toolTip(), QStringLiteral("Pin Panel Open"));
        QVERIFY(!pin->isOn());

        // Each click toggles its property once, giving light and pinned.
        rig.click(QStringLiteral("appearanceButton"));
        rig.click(QStringLiteral("pinButton"));
        QCOMPARE(appearance->icon(), QStringLiteral("moon.fill"));
        QCOMPARE(appearance->toolTip(), QStringLiteral("Switch to Dark Mode"));
        QVERIFY(!appearance->isDark());
        QCOMPARE(pin->icon(), QStringLiteral("pin.fill"));
        QCOMPARE(pin->toolTip(), QStringLiteral("Unpin Panel"));
        QVERIFY(pin->isOn());
        // Every session follows the appearance, and the choice is saved.
        for (TerminalSession *session : rig.state->tabs().sessions())
            QCOMPARE(session->currentAppearance(), Appearance::light);
        // Synced before reading, so the stored bytes reflect the click just made.
        rig.fixture.settings->sync();
        // decode yields an optional-like value; QVERIFY(stored) fails the test if the bytes could
        // not be decoded.
        const auto stored = SettingsSnapshot::decode(
            rig.fixture.settings->value(QStringLiteral("Wendlark.Settings")).toByteArray());
        QVERIFY(stored);
        QCOMPARE(stored->appearance, std::optional<Appearance>(Appearance::light));

        // Tooltips of controls this test does not toggle.
        QCOMPARE(rig.find(QStringLiteral("layoutSwitch"))->toolTip(),
                 QStringLiteral("Switch to Sidebar Layout"));
        QCOMPARE(rig.find(QStringLiteral("newTab"))->toolTip(), QStringLiteral("New Tab"));
        QCOMPARE(rig.find(QStringLiteral("settingsButton"))->toolTip(), QStringLiteral("Settings"));
    }

    // Two rows: one below TabList::maxTabs, which must grow by one, and one at the limit, which
    // must not grow.
    void newTabStopsAtTheLimit_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("after");
        QTest::newRow("19 tabs: adds the twentieth") << TabList::maxTabs - 1 << TabList::maxTabs;
        QTest::newRow("20 tabs: nothing happens") << TabList::maxTabs << TabList::maxTabs;
    }

    void newTabStopsAtTheLimit()
    {
        QFETCH(int, existing);
        QFETCH(int, after);
        BarRig rig;
        // Sessions are created through the state directly, so only the final click goes through
        // the New Tab button.
        while (rig.state->tabs().sessions().size() < existing)
            rig.state->tabs().createSession();
        // Remembered so the at-limit row can check that the selection did not move.
        const auto activeBefore = rig.state->tabs().activeSessionID();
        auto *newTab = rig.find<NavIconButton>(QStringLiteral("newTab"));
        QVERIFY(newTab->isVisible() && newTab->isEnabled());
        rig.click(QStringLiteral("newTab"));
        QCOMPARE(rig.state->tabs().sessions().size(), after);
        // When a tab was added it is the last session and becomes active. Otherwise the active id
        // is unchanged.
        if (after > existing)
            QCOMPARE(rig.state->tabs().activeSessionID(),
                     std::optional(rig.state->tabs().sessions().last()->id()));
        else
            QCOMPARE(rig.state->tabs().activeSessionID(), activeBefore);
        // New Tab stays in place beside the strip however many tabs there are.
        QVERIFY(newTab->isVisible());
        // The button's right edge stays more than 8 px inside the bar, so a full strip does not
        // push it off.
        QVERIFY(newTab->geometry().right() < rig.bar->width() - 8);
    }

    // Twelve sessions in a 640 px bar make the strip wider than its view.
    void manyTabsScrollSidewaysWithoutAScrollBar()
    {
        BarRig rig(640);
        while (rig.state->tabs().sessions().size() < 12)
            rig.state->tabs().createSession();
        // Lets the layout settle so the scroll bar's range reflects the twelve tabs.
        QApplication::processEvents();
        auto *strip = rig.find<QScrollArea>(QStringLiteral("tabStrip"));
        // A maximum above zero means the content overflows, yet both scroll bars stay hidden.
        QVERIFY(strip->horizontalScrollBar()->maximum() > 0);
        QVERIFY(!strip->horizontalScrollBar()->isVisible());
        QVERIFY(!strip->verticalScrollBar()->isVisible());
        // Selecting the first tab scrolls back to the start. QTRY allows the scroll to finish
        // after the call.
        rig.state->tabs().switchToSession(rig.state->tabs().sessions().first()->id());
        QTRY_COMPARE(strip->horizontalScrollBar()->value(), 0);
        // A plain wheel turn moves the strip sideways.
        QWheelEvent wheel(QPointF(20, 20), strip->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                          QPoint(0, -240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
        QVERIFY(strip->horizontalScrollBar()->value() > 0);
    }

    // Tabs that lie beyond an edge of the strip are signalled at that edge, and only there, as
    // the strip scrolls; a picture of the bar with tabs beyond both edges goes to the artifacts.
    void overflowIsSignalledAtTheEdgesTabsLieBeyond_data()
    {
        // Columns: how many tabs, which index is selected, and whether the left and right overflow
        // signs should show.
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        // Two tabs fit without overflow. With twelve, the first, middle and last selections give
        // right only, both, and left only.
        QTest::newRow("all in view") << 2 << 0 << false << false;
        QTest::newRow("the first shown") << 12 << 0 << false << true;
        QTest::newRow("one in the middle shown") << 12 << 6 << true << true;
        QTest::newRow("the last shown") << 12 << 11 << true << false;
    }

    void overflowIsSignalledAtTheEdgesTabsLieBeyond()
    {
        QFETCH(int, tabs);
        QFETCH(int, shown);
        QFETCH(bool, left);
        QFETCH(bool, right);
        BarRig rig(640);
        while (rig.state->tabs().sessions().size() < tabs)
            rig.state->tabs().createSession();
        // Selecting the tab makes the strip scroll to it.
        rig.state->tabs().switchToSession(rig.state->tabs().sessions().at(shown)->id());
        auto *strip = rig.find<QScrollArea>(QStringLiteral("tabStrip"));
        // Whether the overflow sign with this objectName is visible.
        const auto sign = [&](const char *name) {
            return rig.find(QString::fromLatin1(name))->isVisible();
        };
        // Where the strip has come to rest on the selected tab, the signs say what lies beyond.
        QTRY_VERIFY(
            rig.tab(shown)->isVisible()
            && strip->viewport()->rect().contains(
                QRect(rig.tab(shown)->mapTo(strip->viewport(), QPoint(0, 0)), rig.tab(shown)->size())));
        QTRY_COMPARE(sign("tabStripOverflowLeft"), left);
        QTRY_COMPARE(sign("tabStripOverflowRight"), right);
        // Only the middle row has tabs beyond both edges.
        if (left && right) {
            QVERIFY(rig.bar->grab().save(
                artifactPath(QStringLiteral("top-bar-tabs-beyond-both-edges.png"))));
            // Scrolled to the end by hand, the sign on that side goes.
            strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
            QVERIFY(!sign("tabStripOverflowRight"));
            QVERIFY(sign("tabStripOverflowLeft"));
        }
    }

    // Counts far past TabList::maxTabs, reached by calling createSession directly.
    void tabsStayApartAtAnyCount_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::newRow("60") << 60;
        QTest::newRow("300, as a phone can open") << 300;
    }

    // However many tabs there are, and however fast they come, each has a place of its own
    // beside the one before, in the sessions' order, from the moment it is there; a close in the
    // middle and a move keep it so.
    void tabsStayApartAtAnyCount()
    {
        QFETCH(int, tabs);
        BarRig rig(640);
        // Returns an empty string when every tab is shown and starts to the right of the previous
        // tab's right edge. Otherwise it returns a message naming the first offender, which
        // QCOMPARE prints on failure.
        const auto apart = [&] {
            QWidget *before = nullptr;
            for (int i = 0; i < rig.state->tabs().sessions().size(); ++i) {
                TabButtonView *tab = rig.tab(i);
                if (!tab || !tab->isVisible())
                    return QStringLiteral("tab %1 is not shown").arg(i);
                if (before && tab->geometry().left() <= before->geometry().right())
                    return QStringLiteral("tab %1 at %2 is not beside tab %3 at %4")
                        .arg(i)
                        .arg(tab->geometry().left())
                        .arg(i - 1)
                        .arg(before->geometry().left());
                before = tab;
            }
            return QString();
        };
        // Sessions are added with no event processing between them. The first check therefore
        // needs every tab placed as soon as it exists.
        while (rig.state->tabs().sessions().size() < tabs)
            rig.state->tabs().createSession();
        QCOMPARE(apart(), QString());
        // A second check after the event loop has run its layout passes.
        QApplication::processEvents();
        QCOMPARE(apart(), QString());
        // Closes the middle session, then moves the last session onto the first. The check follows
        // with no event processing in between.
        rig.state->tabs().closeSession(rig.state->tabs().sessions().at(tabs / 2)->id());
        rig.state->tabs().reorderSessions(rig.state->tabs().sessions().last()->id(),
                                          rig.state->tabs().sessions().first()->id());
        QCOMPARE(apart(), QString());
    }

    void selectedTabComesIntoView_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::newRow("few, nothing to scroll") << 3;
        QTest::newRow("a few past the width") << 8;
        QTest::newRow("the tab limit") << 20;
        QTest::newRow("past the limit, from a phone") << 26;
    }

    // Whatever selects a tab (a new tab, a switch, the notes or help tab), the strip scrolls to
    // show all of it.
    void selectedTabComesIntoView()
    {
        QFETCH(int, tabs);
        // A narrow 480 px bar, so even eight tabs overflow.
        BarRig rig(480);
        auto *strip = rig.find<QScrollArea>(QStringLiteral("tabStrip"));
        // Whole: at its own width, not squeezed, and inside the strip's view.
        auto inView = [strip](QWidget *tab) {
            const QRect shown(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
            return tab->isVisible() && tab->width() >= tab->sizeHint().width()
                && strip->viewport()->rect().contains(shown);
        };
        // Each new session is selected, so its tab must come into view before the next one is
        // added.
        while (rig.state->tabs().sessions().size() < tabs) {
            rig.state->tabs().createSession();
            QTRY_VERIFY(inView(rig.tab(rig.state->tabs().sessions().size() - 1)));
        }
        // Jumps to the first, middle and last tabs in turn, each a long scroll from the previous
        // one.
        rig.state->tabs().switchToSession(rig.state->tabs().sessions().first()->id());
        QTRY_VERIFY(inView(rig.tab(0)));
        rig.state->tabs().switchToSession(rig.state->tabs().sessions().at(tabs / 2)->id());
        QTRY_VERIFY(inView(rig.tab(tabs / 2)));
        rig.state->tabs().switchToSession(rig.state->tabs().sessions().last()->id());
        QTRY_VERIFY(inView(rig.tab(tabs - 1)));
        // The notes and help tabs stand first in the strip.
        rig.state->tabs().openNotesTab();
        QTRY_VERIFY(rig.bar->notesTab() && inView(rig.bar->notesTab()));
        // Back to the far end, then the help tab, which also stands first and forces another long
        // scroll.
        rig.state->tabs().switchToSession(rig.state->tabs().sessions().last()->id());
        QTRY_VERIFY(inView(rig.tab(tabs - 1)));
        rig.state->tabs().openHelpTab();
        QTRY_VERIFY(rig.bar->helpTab() && inView(rig.bar->helpTab()));
    }

    void stripFollowsSessionsNotesAndHelp()
    {
        BarRig rig;
        // Three sessions now exist, and the newest one, at index 2, is active.
        rig.state->tabs().createSession();
        rig.state->tabs().createSession();
        const QList<QUuid> ids = rig.order();
        TabButtonView *first = rig.tab(0);
        QVERIFY(rig.tab(2)->isActive());
        QVERIFY(!first->isActive());

        rig.clickBody(first);
        QCOMPARE(rig.state->tabs().activeSessionID(), std::optional(ids.at(0)));
        QVERIFY(first->isActive());
        QVERIFY(!rig.tab(2)->isActive());
        // The same widget: its view state lives across updates.
        QCOMPARE(rig.tab(0), first);

        // The notes tab open but a session selected: both shown, the session active.
        rig.state->tabs().openNotesTab();
        // Opening the notes tab selects it, which deactivates the session tab.
        QVERIFY(rig.bar->notesTab() && rig.bar->notesTab()->isActive());
        QVERIFY(!first->isActive());
        rig.clickBody(first);
        QVERIFY(rig.bar->notesTab() && !rig.bar->notesTab()->isActive());
        QVERIFY(first->isActive());
        rig.clickBody(rig.bar->notesTab());
        QVERIFY(rig.state->tabs().notesTabActive());
        // Closing via the mark removes the notes tab from the state at once. The button's removal
        // may come later, hence QTRY.
        rig.clickCloseMark(rig.bar->notesTab());
        QVERIFY(!rig.state->tabs().notesTabOpen());
        QTRY_VERIFY(!rig.bar->notesTab());

        // The help tab is there only while it is the selected content.
        rig.state->tabs().openHelpTab();
        HelpTabButton *help = rig.bar->helpTab();
        QVERIFY(help);
        for (const QUuid &id : ids)
            QVERIFY(!rig.bar->tabButton(id)->isActive());
        rig.clickBody(help);
        QVERIFY(rig.state->tabs().helpTabActive());
        rig.clickCloseMark(help);
        QVERIFY(!rig.state->tabs().helpTabActive());
        QTRY_VERIFY(!rig.bar->helpTab());
        // Reopening help and then selecting a session must drop the help tab, since help exists
        // only while selected.
        rig.state->tabs().openHelpTab();
        rig.clickBody(rig.tab(1));
        QVERIFY(!rig.state->tabs().helpTabActive());
        QTRY_VERIFY(!rig.bar->helpTab());
        QVERIFY(rig.tab(1)->isActive());
    }

    // Columns: the dropped text, the index of the tab dropped on, and the expected order as
    // indices into the starting order.
    void dropsReorderAndJunkIsAcceptedAndIgnored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dropOn");
        QTest::addColumn<QList<int>>("order");

        // Numeric text means "the drag data of the tab at this index"; every other row drops its
        // text literally. A dragged tab takes the target's place: 2 onto 0 gives 2,0,1, and 0 onto
        // 2 gives 1,2,0.
        QTest::newRow("third onto first") << "2" << 0 << QList<int>{2, 0, 1};
        QTest::newRow("first onto third") << "0" << 2 << QList<int>{1, 2, 0};
        QTest::newRow("onto itself") << "1" << 1 << QList<int>{0, 1, 2};
        QTest::newRow("text from another program") << "some words" << 0 << QList<int>{0, 1, 2};
        QTest::newRow("a uuid of no tab")
            << QUuid::createUuid().toString(QUuid::WithoutBraces) << 0 << QList<int>{0, 1, 2};
        QTest::newRow("empty text") << "" << 1 << QList<int>{0, 1, 2};
    }

    void dropsReorderAndJunkIsAcceptedAndIgnored()
    {
        QFETCH(QString, text);
        QFETCH(int, dropOn);
        QFETCH(QList<int>, order);
        BarRig rig;
        rig.state->tabs().createSession();
        rig.state->tabs().createSession();
        const QList<QUuid> ids = rig.order();
        bool isIndex = false;
        // toInt fails for the junk rows: words, a hyphenated uuid and the empty string all parse
        // with isIndex false.
        const int dragged = text.toInt(&isIndex);
        if (isIndex)
            text = std::unique_ptr<QMimeData>(rig.tab(dragged)->makeDragData())->text();
        // Every row must be accepted, including junk, which then leaves the order as it was.
        QVERIFY(BarRig::drop(rig.tab(dropOn), text));
        QList<QUuid> expected;
        for (int index : order)
            expected.append(ids.at(index));
        QCOMPARE(rig.order(), expected);
        // The strip shows the tabs in the state's order.
        for (int i = 0; i + 1 < expected.size(); ++i)
            QTRY_VERIFY(rig.bar->tabButton(expected.at(i))->x()
                        < rig.bar->tabButton(expected.at(i + 1))->x());
    }

    void aTabCarriesItsIdAsUpperCaseText()
    {
        BarRig rig;
        TabButtonView *tab = rig.tab(0);
        std::unique_ptr<QMimeData> data(tab->makeDragData());
        // A tab's drag text is its session id without braces, in upper case.
        QCOMPARE(data->text(),
                 rig.state->tabs().sessions().first()->id().toString(QUuid::WithoutBraces).toUpper());
        // Text of any kind is taken; other kinds of data are refused at the door.
        QVERIFY(BarRig::drop(tab, QStringLiteral("anything")));
        // Image-only mime data is refused at drag enter, so no drop would follow.
        QMimeData image;
        image.setImageData(QImage(4, 4, QImage::Format_ARGB32));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &image, Qt::LeftButton, {});
        QApplication::sendEvent(tab, &enter);
        QVERIFY(!enter.isAccepted());
    }

    void dragImageIsTheCardWithClearCorners_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    // What the pointer carries is the tab's rounded card, opaque (a desktop without a compositor
    // shows see-through pixels dark), with nothing outside its corners.
    void dragImageIsTheCardWithClearCorners()
    {
        QFETCH(bool, dark);
        BarRig rig;
        // Set before the image is rendered, so each row checks its own appearance.
        rig.state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
        TabButtonView *tab = rig.tab(0);
        // The image is at physical resolution: the tab's size times its device pixel ratio.
        const QImage image = tab->dragImage().toImage();
        QCOMPARE(image.size(), tab->size() * tab->devicePixelRatioF());
        const QRect card = tab->cardRect().toRect();
        // The card's four corner pixels and the widget's top-left pixel must be fully transparent,
        // because the card is rounded.
        for (const QPoint corner :
             {card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight()})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The card's centre and points one pixel inside its left and top edges at the midlines
        // must be fully opaque.
        for (const QPoint inside : {card.center(), QPoint(card.left() + 1, card.center().y()),
                                    QPoint(card.center().x(), card.top() + 1)})
            QCOMPARE(qAlpha(image.pixel(inside)), 255);
    }

    // Columns: the text typed, the expected title, and whether the title counts as custom.
    void renameThroughTheDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("custom");
        // Outer spaces and tabs are trimmed and the inner double space is kept. Whitespace-only
        // input leaves "zsh" as it was, not custom.
        QTest::newRow("trimmed") << " \t build  server \t"
                                 << "build  server" << true;
        QTest::newRow("only spaces: nothing changes") << "  \t "
                                                      << "zsh" << false;
    }

    void renameThroughTheDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(bool, custom);
        BarRig rig;
        TerminalSession *session = rig.state->tabs().sessions().first();
        // A title set by setTitle is the starting point and, per the second row, does not count as
        // custom.
        session->setTitle(QStringLiteral("zsh"));
        TabButtonView *tab = rig.tab(0);
        // A mouse context-menu event sent straight to the tab opens its menu. The test then waits
        // for the menu by objectName.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10),
                                    tab->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(tab, &menuEvent);
        auto *menu = waitForChild<QMenu>(tab, QStringLiteral("tabContextMenu"));
        QVERIFY(menu);
        QStringList texts;
        // Separators are recorded as "-" so the menu's whole structure is compared.
        for (QAction *action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{QStringLiteral("Rename Tab"), QStringLiteral("-"),
                                     QStringLiteral("Close Tab")}));
        // Triggers Rename Tab, then closes the menu so only the sheet remains.
        menu->actions().first()->trigger();
        menu->close();

        // openOver returns the sheet shown over the tab, or null if none is shown.
        LarkSheet *sheet = LarkSheet::openOver(tab);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Rename Tab"));
        QLineEdit *field = sheet->field();
        QCOMPARE(field->text(), QStringLiteral("zsh"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Tab name"));
        // The field has a label the user sees, which also names it.
        QVERIFY(sheet->fieldLabel()->isVisible());
        QCOMPARE(sheet->fieldLabel()->text(), QStringLiteral("Tab name"));
        QCOMPARE(sheet->fieldLabel()->buddy(), field);
        QCOMPARE(field->accessibleName(), QStringLiteral("Tab name"));
        // The sheet puts keyboard focus in the field when it opens.
        QCOMPARE(rig.bar->window()->focusWidget(), field);
        field->setText(typed);
        QAbstractButton *rename = sheet->button(QStringLiteral("Rename"));
        QVERIFY(rename);
        QTest::mouseClick(rename, Qt::LeftButton);
        // The sheet may close after the click returns, hence QTRY.
        QTRY_VERIFY(!LarkSheet::openOver(tab));
        QCOMPARE(session->title(), title);
        QCOMPARE(session->isCustomTitle(), custom);
        QCOMPARE(tab->displayedTitle(), title);
        if (custom) {
            // A title the shell reports later no longer replaces the user's.
            session->engine().feed("\x1b]2;vim\x07");
            QApplication::processEvents();
            QCOMPARE(session->title(), title);
        }
    }

    void titlesAreCutAtTwentyTwoCharacters()
    {
        BarRig rig;
        TerminalSession *session = rig.state->tabs().sessions().first();
        // Exactly 22 characters show whole. With 30, the title shows 21 characters plus an
        // ellipsis (U+2026), so 22 characters either way.
        session->setTitle(QString(22, QLatin1Char('x')));
        QCOMPARE(rig.tab(0)->displayedTitle(), QString(22, QLatin1Char('x')));
        const int whole = rig.tab(0)->sizeHint().width();
        session->setTitle(QString(30, QLatin1Char('x')));
        QCOMPARE(rig.tab(0)->displayedTitle(), QString(21, QLatin1Char('x')) + QChar(0x2026));
        // The cut title's width stays within 12 px of the 22-character width.
        QVERIFY(std::abs(rig.tab(0)->sizeHint().width() - whole) < 12);
    }

    // Columns: the status to reach, whether attention was acknowledged, and the expected message.
    // An empty message means the tab closes without asking.
    void closeAsksOnlyForAWorkingTab_data()
    {
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QString>("message");
        // Idle and dead tabs close at once. A live tab names the running program; an attn tab asks
        // as attn even when acknowledged.
        QTest::newRow("idle closes at once") << SessionStatus::idle << false << QString();
        QTest::newRow("dead closes at once") << SessionStatus::dead << false << QString();
        QTest::newRow("live asks, naming the program")
            << SessionStatus::live << false
            << "\"zsh\" is still running sleep. Closing it will end sleep.";
        QTest::newRow("acknowledged attn still asks as attn")
            << SessionStatus::attn << true
            << "\"zsh\" is waiting on you. Closing it will end the process without saving.";
    }

    void closeAsksOnlyForAWorkingTab()
    {
        QFETCH(SessionStatus, status);
        QFETCH(bool, acknowledged);
        QFETCH(QString, message);
        // Shells are on, so the statuses come from real processes. The test stops if the daemon
        // did not start.
        BarRig rig(760, true);
        QVERIFY(rig.fixture.daemonStarted);
        rig.state->tabs().createSession();
        TerminalSession *session = rig.state->tabs().sessions().last();
        const QUuid id = session->id();
        session->setTitle(QStringLiteral("zsh"));
        // bringTo must drive the session to the row's status, or the test fails.
        QVERIFY(bringTo(session, status));
        session->setAttnAcknowledged(acknowledged);
        TabButtonView *tab = rig.bar->tabButton(id);
        // The new session is active, so its close mark takes a click without a hover first.
        QVERIFY(tab->isActive());

        rig.clickCloseMark(tab);
        // No message expected: the session must already be gone, and nothing more is checked.
        if (message.isEmpty()) {
            QVERIFY(!rig.state->tabs().session(id));
            return;
        }
        LarkSheet *box = LarkSheet::openOver(tab);
        QVERIFY(box);
        // While the sheet is open the session still exists.
        QVERIFY(rig.state->tabs().session(id));
        QCOMPARE(box->title(), QStringLiteral("Close Tab?"));
        QCOMPARE(box->message(), message);
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        QCOMPARE(buttons, (QStringList{QStringLiteral("Close Tab"), QStringLiteral("Cancel")}));
        // The tab's own close asks with Cancel as the default.
        QCOMPARE(box->defaultButton(), box->button(QStringLiteral("Cancel")));
        QTest::mouseClick(box->button(QStringLiteral("Cancel")), Qt::LeftButton);
        QVERIFY(rig.state->tabs().session(id));
        QTRY_VERIFY(!LarkSheet::openOver(tab));

        // A second close attempt, confirmed this time.
        rig.clickCloseMark(tab);
        box = LarkSheet::openOver(tab);
        QVERIFY(box);
        QTest::mouseClick(box->button(QStringLiteral("Close Tab")), Qt::LeftButton);
        QVERIFY(!rig.state->tabs().session(id));
        // The button may be removed after the session, hence QTRY.
        QTRY_VERIFY(!rig.bar->tabButton(id));
    }

    void anInactiveTabsCloseMarkIgnoresClicksUntilHovered()
    {
        BarRig rig;
        // The new session becomes active, which leaves tab 0 inactive.
        rig.state->tabs().createSession();
        TabButtonView *inactive = rig.tab(0);
        QVERIFY(!inactive->isActive());
        QVERIFY(!inactive->closeMarkClickable());
        // Enter and Leave events sent straight to the tab turn hover on and off, and the close
        // mark's clickability follows hover.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), inactive->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(inactive, &enter);
        QVERIFY(inactive->isHovered());
        QVERIFY(inactive->closeMarkClickable());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(inactive, &leave);
        QVERIFY(!inactive->closeMarkClickable());
    }

    void noteCounterFollowsTheDraft()
    {
        BarRig rig;
        auto *counter = rig.find<QLabel>(QStringLiteral("noteCounter"));
        // The counter shows lines out of a 1000 limit: an empty draft is 0, 999 newlines make 1000
        // lines, and "a\nb" makes 2.
        QCOMPARE(counter->text(), QStringLiteral("0/1000"));
        rig.state->notesStore().setDraftContent(QString(999, QLatin1Char('\n')));
        QCOMPARE(counter->text(), QStringLiteral("1000/1000"));
        // At the limit the counter takes the theme's dotAttn colour. Below the limit it returns to
        // fgMute.
        QCOMPARE(counter->palette().color(QPalette::WindowText),
                 rig.state->preferences().theme().dotAttn());
        rig.state->notesStore().setDraftContent(QStringLiteral("a\nb"));
        QCOMPARE(counter->text(), QStringLiteral("2/1000"));
        QCOMPARE(counter->palette().color(QPalette::WindowText),
                 rig.state->preferences().theme().fgMute());
    }

    // A click on a trigger while a popover is open first closes that popover as a click outside
    // it (the desktop's close), then reaches the trigger.
    void clickOutsideAnOpenPopoverThenOnATrigger_data()
    {
        // Columns: the trigger clicked second, and whether the settings and notes popovers should
        // then be open.
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<bool>("notesOpen");
        QTest::newRow("its own trigger: stays closed") << "settingsButton" << false << false;
        QTest::newRow("another trigger: that one opens") << "notesTrigger" << false << true;
    }

    void clickOutsideAnOpenPopoverThenOnATrigger()
    {
        QFETCH(QString, second);
        QFETCH(bool, settingsOpen);
        QFETCH(bool, notesOpen);
        BarRig rig;
        // Opens the settings popover through its own trigger and checks that the trigger shows as
        // on.
        rig.click(QStringLiteral("settingsButton"));
        LarkPopover *settings = rig.bar->popover(QStringLiteral("settings"));
        QVERIFY(settings->isShown());
        QVERIFY(rig.find<NavIconButton>(QStringLiteral("settingsButton"))->isOn());

        // The popover's window is closed first, as the desktop does on a click outside it, before
        // the trigger click arrives.
        settings->window()->close();
        // Within the debounce, clicking the settings trigger leaves settings closed, while the
        // notes trigger still opens notes.
        rig.click(second);
        QCOMPARE(rig.state->panel().showSettings(), settingsOpen);
        QCOMPARE(settings->isShown(), settingsOpen);
        QCOMPARE(rig.state->panel().showNotes(), notesOpen);
        QCOMPARE(rig.bar->popover(QStringLiteral("notes"))->isShown(), notesOpen);
        QCOMPARE(rig.find<NavTriggerButton>(QStringLiteral("notesTrigger"))->isOn(), notesOpen);
        QVERIFY(!rig.find<NavIconButton>(QStringLiteral("settingsButton"))->isOn());

        // Once the debounce has passed, the settings trigger opens it again.
        rig.fixture.clock += PanelStore::popoverDebounceMs;
        rig.click(QStringLiteral("settingsButton"));
        QVERIFY(rig.state->panel().showSettings());
    }

    void screenshots()
    {
        // Each appearance gets a fresh rig and state.
        for (bool dark : {true, false}) {
            BarRig rig(900, true);
            QVERIFY(rig.fixture.daemonStarted);
            // Appearance starts dark, so one toggle gives the light picture.
            if (!dark)
                rig.state->preferences().toggleAppearance();
            rig.state->tabs().sessions().first()->setTitle(QStringLiteral("zsh"));
            // Three more sessions are driven to attn, dead and live, so the picture shows each
            // status.
            TerminalSession *build = rig.state->tabs().createSession();
            build->setTitle(QStringLiteral("npm run build — watching for changes"));
            QVERIFY(bringTo(build, SessionStatus::attn));
            TerminalSession *server = rig.state->tabs().createSession();
            server->setTitle(QStringLiteral("ssh prod-db"));
            QVERIFY(bringTo(server, SessionStatus::dead));
            TerminalSession *logs = rig.state->tabs().createSession();
            logs->setTitle(QStringLiteral("tail -f app.log"));
            QVERIFY(bringTo(logs, SessionStatus::live));
            // Opens the notes tab, then selects logs, so the notes tab shows but is not active.
            rig.state->tabs().openNotesTab();
            rig.state->tabs().switchToSession(logs->id());
            rig.state->notesStore().setDraftContent(QStringLiteral("todo\nship it\n"));
            rig.state->panel().setIsPinned(true);
            // Waits two fade periods so tab transitions have finished before the grab.
            QTest::qWait(2 * TabButtonView::fadeMs);
            const QImage shot = rig.bar->grab().toImage();
            const QString name = dark ? QStringLiteral("topbar-dark.png")
                                      : QStringLiteral("topbar-light.png");
            QVERIFY(shot.save(artifactPath(name)));

            // What the picture shows: the bar's card in its appearance; the tabs in order with
            // their titles, the last in front; the notes tab; the pin on.
            const QColor card = over(rig.state->preferences().theme().L2(),
                                     rig.bar->palette().color(QPalette::Window));
            QVERIFY2(nearColor(mostCommonColor(shot), card), qPrintable(mostCommonColor(shot).name()));
            QStringList titles;
            for (TerminalSession *session : rig.state->tabs().sessions()) {
                TabButtonView *tab = rig.bar->tabButton(session->id());
                QVERIFY(tab && tab->isVisible());
                QCOMPARE(tab->isActive(), session == logs);
                titles.append(tab->displayedTitle());
            }
            QCOMPARE(titles.size(), 4);
            QCOMPARE(titles.at(0), QStringLiteral("zsh"));
            // The build title is longer than 22 characters and gets cut, so only its start is
            // compared.
            QVERIFY2(titles.at(1).startsWith(QStringLiteral("npm run build")), qPrintable(titles.at(1)));
            QCOMPARE(titles.mid(2), (QStringList{"ssh prod-db", "tail -f app.log"}));
            QVERIFY(rig.bar->notesTab() && rig.bar->notesTab()->isVisible());
            QVERIFY(rig.find<NavIconButton>(QStringLiteral("pinButton"))->isOn());
        }
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_NavBarView)
#include "tst_NavBarView.moc"
