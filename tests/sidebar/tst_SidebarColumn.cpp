#include "help/CommandLineHelpView.h"
#include "models/TerminalSession.h"
#include "notes/NotesView.h"
#include "panel/SidebarNavView.h"
#include "panel/SidebarTabList.h"
#include "ImageColors.h"
#include "TabStatusFixture.h"
#include "style/LarkTheme.h"
#include "views/frame/DragHandleView.h"
#include "views/frame/GitHubSignInView.h"
#include "views/tabs/HelpTabRow.h"
#include "views/controls/LarkSheet.h"
#include "views/controls/NavUpdateButton.h"
#include "views/tabs/NotesTabRow.h"
#include "views/controls/SidebarIconButton.h"
#include "views/tabs/SidebarTabRow.h"
#include "views/frame/TrafficLightButtonsView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

void hover(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent enter(at, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enter);
}

SidebarIconButton *iconButton(SidebarNavView &view, const char *name)
{
    return view.findChild<SidebarIconButton *>(QLatin1String(name));
}

struct Column {
    // With shells the tabs live and take their statuses from what they read.
    ShellStateFixture fixture;
    std::unique_ptr<LarkState> state;
    SidebarNavView view;

    explicit Column(bool shells = false) : fixture(shells), state(fixture.make()), view(*state)
    {
        view.resize(SidebarNavView::columnWidth, 640);
        view.show();
    }
};

} // namespace

class tst_SidebarColumn : public QObject {
    Q_OBJECT

private slots:
    // 180 wide, twelve children in order, the header on the drag handle, and the version line.
    void columnOrderAndTexts()
    {
        Column c;
        QCOMPARE(c.view.width(), 180);
        QLayout *layout = c.view.layout();
        QCOMPARE(layout->count(), 12);
        auto at = [layout](int i) { return layout->itemAt(i)->widget(); };
        QVERIFY(qobject_cast<DragHandleView *>(at(0)));
        QCOMPARE(at(0)->height(), 32);
        QVERIFY(at(0)->findChild<TrafficLightButtonsView *>());
        QVERIFY(at(0)->findChild<NavUpdateButton *>());
        QVERIFY(at(0)->findChild<SidebarIconButton *>(QStringLiteral("sidebarLayoutButton")));
        for (int i : {1, 3, 6, 8, 10})
            QCOMPARE(at(i)->objectName(), QStringLiteral("sidebarDivider"));
        QCOMPARE(at(2)->objectName(), QStringLiteral("sidebarIconRow"));
        QVERIFY(qobject_cast<QScrollArea *>(at(4)));
        QVERIFY(qobject_cast<NotesView *>(at(5)));
        QVERIFY(qobject_cast<CommandLineHelpView *>(at(7)));
        QVERIFY(qobject_cast<GitHubSignInView *>(at(9)));
        auto *version = qobject_cast<QLabel *>(at(11));
        QVERIFY(version);
        // The build's version, in the line's "v" form.
        QCOMPARE(version->text(), QStringLiteral("Wendlark v" BUILD_VERSION));
        QCOMPARE(version->textFormat(), Qt::PlainText);

        QStringList rowOrder;
        for (QObject *button : at(2)->children()) {
            if (auto *b = qobject_cast<SidebarIconButton *>(button))
                rowOrder << b->objectName();
        }
        QCOMPARE(rowOrder, (QStringList{"sidebarNewTabButton", "sidebarAppearanceButton",
                                        "sidebarPinButton", "sidebarSettingsButton"}));
        QCOMPARE(iconButton(c.view, "sidebarNewTabButton")->tone(), LarkButtonTone::cta);
        QCOMPARE(c.view.settingsButton(), iconButton(c.view, "sidebarSettingsButton"));
    }

    // Each control performs its one operation on the state, and the button's look and help
    // text follow.
    void controlsCallTheirOperation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addRow("layout") << "sidebarLayoutButton"
                                << "Switch to Top-bar Layout"
                                << "Switch to Top-bar Layout";
        QTest::addRow("appearance") << "sidebarAppearanceButton"
                                    << "Switch to Light Mode"
                                    << "Switch to Dark Mode";
        QTest::addRow("pin") << "sidebarPinButton"
                             << "Pin Panel Open"
                             << "Unpin Panel";
        QTest::addRow("settings") << "sidebarSettingsButton"
                                  << "Settings"
                                  << "Settings";
        QTest::addRow("new tab") << "sidebarNewTabButton"
                                 << "New Tab"
                                 << "New Tab";
    }
    void controlsCallTheirOperation()
    {
        QFETCH(QString, button);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Column c;
        LarkState *s = c.state.get();
        auto *b = c.view.findChild<SidebarIconButton *>(button);
        QVERIFY(b);
        QCOMPARE(b->toolTip(), before);
        const int sessions = int(s->tabs().sessions().size());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(b->toolTip(), after);
        QCOMPARE(s->preferences().tabLayout(),
                 button == "sidebarLayoutButton" ? TabLayout::topBar : TabLayout::leftSidebar);
        QCOMPARE(s->preferences().appearance(),
                 button == "sidebarAppearanceButton" ? Appearance::light : Appearance::dark);
        QCOMPARE(s->panel().isPinned(), button == "sidebarPinButton");
        QCOMPARE(s->panel().showSettings(), button == "sidebarSettingsButton");
        QCOMPARE(int(s->tabs().sessions().size()), sessions + (button == "sidebarNewTabButton" ? 1 : 0));
        if (button == "sidebarPinButton") {
            QVERIFY(b->isOn());
            QCOMPARE(b->iconName(), QStringLiteral("pin.fill"));
            // On shows in the glyph only; the fill stays clear until hovered.
            QCOMPARE(b->glyphColor(0), LarkTheme(true, std::nullopt).fg());
            QCOMPARE(b->fillColor(0).alpha(), 0);
        }
        if (button == "sidebarAppearanceButton")
            QCOMPARE(b->iconName(), QStringLiteral("moon.fill"));
    }

    // The new-tab button keeps the limit of the state: one more at 19, nothing at 20, and it
    // looks and reacts the same either way.
    void newTabStopsAtTheLimit_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("expected");
        QTest::addRow("19") << 19 << 20;
        QTest::addRow("20") << 20 << 20;
    }
    void newTabStopsAtTheLimit()
    {
        QFETCH(int, existing);
        QFETCH(int, expected);
        Column c;
        while (c.state->tabs().sessions().size() < existing)
            c.state->tabs().createSession();
        auto *b = iconButton(c.view, "sidebarNewTabButton");
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(int(c.state->tabs().sessions().size()), expected);
        QCOMPARE(int(c.view.tabList()->rowsInOrder().size()), expected);
    }

    // A click on the gear just after the popover closed itself is ignored; one after the
    // debounce opens it again.
    void settingsClickAfterDismissalIsDebounced()
    {
        Column c;
        auto *gear = iconButton(c.view, "sidebarSettingsButton");
        c.state->panel().setShowSettings(true);
        c.state->panel().notePopoverDismissed(QStringLiteral("settings"));
        c.state->panel().setShowSettings(false);
        c.fixture.clock += PanelStore::popoverDebounceMs - 1;
        QTest::mouseClick(gear, Qt::LeftButton);
        QVERIFY(!c.state->panel().showSettings());
        c.fixture.clock += 1;
        QTest::mouseClick(gear, Qt::LeftButton);
        QVERIFY(c.state->panel().showSettings());
        QVERIFY(gear->isOn());
    }

    // The list follows the state: rows keyed by session (kept across changes), the notes row
    // while the notes tab is open, the help row while the help tab is selected, and no session
    // row active while either of those is the selected content.
    void tabListFollowsTheState()
    {
        Column c;
        LarkState *s = c.state.get();
        TerminalSession *first = s->tabs().sessions().first();
        TerminalSession *second = s->tabs().createSession();
        SidebarTabList *list = c.view.tabList();
        SidebarTabRow *firstRow = list->row(first->id());
        QVERIFY(firstRow);
        QCOMPARE(list->rowsInOrder(), (QList<SidebarRowFrame *>{firstRow, list->row(second->id())}));
        QVERIFY(list->row(second->id())->isActive());

        QTest::mouseClick(firstRow, Qt::LeftButton, {}, QPoint(40, 16));
        QCOMPARE(s->tabs().activeSessionID(), first->id());
        QVERIFY(firstRow->isActive());

        s->tabs().openNotesTab();
        QVERIFY(list->notesRow());
        QVERIFY(list->notesRow()->isActive());
        QVERIFY(!firstRow->isActive());
        QCOMPARE(list->rowsInOrder().first(), list->notesRow());
        QCOMPARE(list->row(first->id()), firstRow);

        QTest::mouseClick(firstRow, Qt::LeftButton, {}, QPoint(40, 16));
        QVERIFY(!s->tabs().notesTabActive());
        QVERIFY(s->tabs().notesTabOpen());
        QVERIFY(!list->notesRow()->isActive());
        QTest::mouseClick(list->notesRow(), Qt::LeftButton, {}, QPoint(40, 16));
        QVERIFY(s->tabs().notesTabActive());

        s->tabs().openHelpTab();
        QVERIFY(list->helpRow());
        QVERIFY(!firstRow->isActive());
        QTest::mouseClick(list->helpRow(), Qt::LeftButton, {},
                          list->helpRow()->closeMarkRect().center().toPoint());
        QVERIFY(!s->tabs().helpTabActive());
        QVERIFY(!list->helpRow());

        QTest::mouseClick(list->notesRow(), Qt::LeftButton, {},
                          list->notesRow()->closeMarkRect().center().toPoint());
        QVERIFY(!s->tabs().notesTabOpen());
        QVERIFY(!list->notesRow());

        // An idle session closes from its close mark at once.
        hover(list->row(second->id()));
        QTest::mouseClick(list->row(second->id()), Qt::LeftButton, {},
                          list->row(second->id())->closeMarkRect().center().toPoint());
        QCOMPARE(s->tabs().sessions(), QList<TerminalSession *>{first});
        QCOMPARE(list->rowsInOrder(), QList<SidebarRowFrame *>{firstRow});
    }

    // A rename through a row sets the session's title and marks it as the user's.
    void selectedRowComesIntoView_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::newRow("few, nothing to scroll") << 3;
        QTest::newRow("a few past the height") << 14;
        QTest::newRow("the tab limit") << 20;
        QTest::newRow("past the limit, from a phone") << 30;
    }

    // Whatever selects a tab (a new tab, a switch, the notes or help tab), the list scrolls to
    // show all of its row.
    void selectedRowComesIntoView()
    {
        QFETCH(int, tabs);
        Column c;
        auto *scroll = c.view.findChild<QScrollArea *>(QStringLiteral("sidebarTabScroll"));
        SidebarTabList *list = c.view.tabList();
        auto inView = [scroll](QWidget *row) {
            const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
            return row->isVisible() && scroll->viewport()->rect().contains(shown);
        };
        auto rowAt = [&](int i) { return list->row(c.state->tabs().sessions().at(i)->id()); };
        while (c.state->tabs().sessions().size() < tabs) {
            c.state->tabs().createSession();
            QTRY_VERIFY(inView(rowAt(c.state->tabs().sessions().size() - 1)));
        }
        c.state->tabs().switchToSession(c.state->tabs().sessions().first()->id());
        QTRY_VERIFY(inView(rowAt(0)));
        c.state->tabs().switchToSession(c.state->tabs().sessions().at(tabs / 2)->id());
        QTRY_VERIFY(inView(rowAt(tabs / 2)));
        c.state->tabs().switchToSession(c.state->tabs().sessions().last()->id());
        QTRY_VERIFY(inView(rowAt(tabs - 1)));
        // The notes and help rows stand first in the list.
        c.state->tabs().openNotesTab();
        QTRY_VERIFY(list->notesRow() && inView(list->notesRow()));
        c.state->tabs().switchToSession(c.state->tabs().sessions().last()->id());
        QTRY_VERIFY(inView(rowAt(tabs - 1)));
        c.state->tabs().openHelpTab();
        QTRY_VERIFY(list->helpRow() && inView(list->helpRow()));
    }

    void rowsStayApartAtAnyCount_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::newRow("60, as a busy user has") << 60;
        QTest::newRow("300, as a phone can open") << 300;
    }

    // However many tabs there are, and however fast they come, each row has a place of its own
    // below the one before, from the moment it is there; the list is as tall as its rows, so it
    // scrolls to the last. A close in the middle and a move keep it so.
    void rowsStayApartAtAnyCount()
    {
        QFETCH(int, tabs);
        Column c;
        SidebarTabList *list = c.view.tabList();
        const auto stacked = [&] {
            QList<SidebarRowFrame *> expected;
            for (TerminalSession *session : c.state->tabs().sessions())
                expected.append(list->row(session->id()));
            const QList<SidebarRowFrame *> rows = list->rowsInOrder();
            if (rows != expected)
                return QStringLiteral("the rows are not in the tabs' order");
            for (int i = 1; i < rows.size(); ++i) {
                const QRect above = rows.at(i - 1)->geometry();
                const QRect row = rows.at(i)->geometry();
                if (row.top() <= above.bottom() || row.height() != above.height()
                    || row.left() != above.left())
                    return QStringLiteral("row %1 at (%2, %3) is not below row %4 at (%5, %6)")
                        .arg(i)
                        .arg(row.left())
                        .arg(row.top())
                        .arg(i - 1)
                        .arg(above.left())
                        .arg(above.top());
            }
            if (list->height() <= rows.last()->geometry().bottom())
                return QStringLiteral("the list is shorter than its rows");
            return QString();
        };
        while (c.state->tabs().sessions().size() < tabs)
            c.state->tabs().createSession();
        QCOMPARE(stacked(), QString());
        QApplication::processEvents();
        QCOMPARE(stacked(), QString());
        c.state->tabs().closeSession(c.state->tabs().sessions().at(tabs / 2)->id());
        c.state->tabs().reorderSessions(c.state->tabs().sessions().last()->id(),
                                        c.state->tabs().sessions().first()->id());
        QCOMPARE(stacked(), QString());
        QApplication::processEvents();
        QCOMPARE(stacked(), QString());
    }

    void renameReachesTheSession()
    {
        Column c;
        TerminalSession *session = c.state->tabs().sessions().first();
        SidebarTabRow *row = c.view.tabList()->row(session->id());
        emit row->renameRequested(QStringLiteral("logs"));
        QCOMPARE(session->title(), QStringLiteral("logs"));
        QVERIFY(session->isCustomTitle());
    }

    // A click anywhere in the repositories row, also between the label and the lock, shows the
    // alert; "OK" closes it and nothing else changes.
    void repositoriesRowOnlyTellsItIsComing()
    {
        Column c;
        auto *row = c.view.findChild<GitHubSignInView *>();
        // Everything stored now, so a save that was due anyway cannot pass for a change.
        c.state->saveSettings();
        c.state->tabs().saveSessionSnapshots();
        c.fixture.settings->sync();
        const QByteArray settingsBefore = [&] {
            QFile file(c.fixture.settings->fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const int sessions = int(c.state->tabs().sessions().size());

        hover(row);
        QTRY_COMPARE(row->hoverProgress(), 1.0);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 40, 16));
        LarkSheet *alert = row->comingSoonAlert();
        QVERIFY(alert);
        QVERIFY(alert->isVisible());
        QCOMPARE(alert->title(), QStringLiteral("Coming Soon"));
        QCOMPARE(alert->message(), QStringLiteral("GitHub repo browsing is on the way."));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        // A second click while it is open opens no second one.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 40, 16));
        QCOMPARE(c.view.findChildren<LarkSheet *>().size(), 1);

        // "OK" is the cancel button: Escape chooses it.
        QPointer<LarkSheet> guard(alert);
        QTest::keyClick(alert->buttons().first(), Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        QVERIFY(!row->showComingSoon());
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(window == &c.view || !window->isVisible(), window->metaObject()->className());
        QCOMPARE(int(c.state->tabs().sessions().size()), sessions);
        c.fixture.settings->sync();
        QFile file(c.fixture.settings->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settingsBefore);
    }

    // The column in both appearances, with notes and help rows, a live, a waiting, an ended and
    // an idle shell, and the pointer over one row and the new-tab button.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("dark") << true;
        QTest::addRow("light") << false;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        Column c(true);
        QVERIFY(c.fixture.daemonStarted);
        LarkState *s = c.state.get();
        s->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
        const QStringList titles{"zsh", "npm run dev — web", "ssh build-01", "vim README.md",
                                 "a title far too long for the sidebar's width"};
        const QList<SessionStatus> statuses{SessionStatus::idle, SessionStatus::live,
                                            SessionStatus::attn, SessionStatus::dead,
                                            SessionStatus::idle};
        QList<TerminalSession *> tabs{s->tabs().sessions().first()};
        while (tabs.size() < titles.size())
            tabs.append(s->tabs().createSession());
        for (int i = 0; i < tabs.size(); ++i) {
            tabs[i]->setTitle(titles[i]);
            QVERIFY(bringTo(tabs[i], statuses[i]));
        }
        s->tabs().openNotesTab();
        s->tabs().switchToSession(tabs[1]->id());
        hover(c.view.tabList()->row(tabs[3]->id()));
        hover(iconButton(c.view, "sidebarNewTabButton"));
        // Only for the picture: the hover fades end before it is taken.
        QTest::qWait(SidebarRowFrame::fadeMs * 2);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage shot = c.view.grab().toImage();
        QVERIFY(shot.save(artifactPath(QStringLiteral("sidebar-%1.png").arg(look))));
        // What the picture shows: the column in its appearance; the notes row, then the tabs in
        // order with their titles (the long one cut short), the second in front, the pointer
        // over the fourth.
        const QColor card = over(s->preferences().theme().L2(),
                                 c.view.palette().color(QPalette::Window));
        QVERIFY2(nearColor(mostCommonColor(shot), card), qPrintable(mostCommonColor(shot).name()));
        SidebarTabList *list = c.view.tabList();
        QVERIFY(list->notesRow() && list->notesRow()->isVisible());
        for (int i = 0; i < tabs.size(); ++i) {
            SidebarTabRow *row = list->row(tabs[i]->id());
            QVERIFY(row && row->isVisible());
            // Whole, or cut short with an ellipsis where the row has no room (the long title
            // always; the rows that show their close mark have less).
            const QString shown = row->displayedTitle();
            const bool whole = shown == titles[i];
            const bool cut = shown.endsWith(u'\u2026') && titles[i].startsWith(shown.chopped(1));
            QVERIFY2(i + 1 < tabs.size() ? whole || cut : cut, qPrintable(shown));
            QCOMPARE(row->isActive(), i == 1);
            QCOMPARE(row->isHovered(), i == 3);
        }
        s->tabs().openHelpTab();
        QTest::qWait(SidebarRowFrame::fadeMs * 2);
        const QImage helpShot = c.view.grab().toImage();
        QVERIFY(helpShot.save(artifactPath(QStringLiteral("sidebar-help-%1.png").arg(look))));
        QCOMPARE(list->selectedRow(), list->helpRow());
        QVERIFY(!list->row(tabs[1]->id())->isActive());
        // The help row in front is drawn anew: the picture is not the one before.
        QVERIFY(helpShot != shot);
    }
};

QTEST_MAIN(tst_SidebarColumn)
#include "tst_SidebarColumn.moc"
