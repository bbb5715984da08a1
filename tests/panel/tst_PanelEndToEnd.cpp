// The expanded panel of the real application under a real X server (Xvfb with openbox), used as a
// user does: tabs opened with the new-tab button, renamed through a tab's menu, dragged to another
// place in the top bar, closed through the confirmation (both questions are sheets inside the
// panel), both layouts in both appearances.
//
// Where a control sits is asked of the same views built in this process at the panel's size with
// the same tabs (never shown on the screen), so the test clicks what a user sees.

#include "AppProcess.h"
#include "AppRig.h"
#include "models/SettingsSnapshot.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/NavBarView.h"
#include "panel/WendlarkViewPresenter.h"
#include "state/LarkState.h"
#include "state/SessionSnapshot.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "views/tabs/TabButtonView.h"
#include "views/terminal/TerminalOverlay.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"
#include "XServer.h"
#include "ImageColors.h"
#include "models/TerminalPalette.h"
#include "TestWaits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

void screenshot(const QString &name, const QRect &crop)
{
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(shot.copy(crop).save(artifactPath(name)));
}

QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).copy(area).toImage();
}

// A menu of the application's own: a window of its beside the panel.
bool isMenu(const QRect &g)
{
    return g.width() > 100;
}

// Light pixels, as text in the dark appearance draws them, in the lower half of `image`.
bool lowerHalfHasText(const QImage &image)
{
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 128)
                return true;
        }
    }
    return false;
}

// How many lines of the daemon's log at `path` hold `text`.
qsizetype logLines(const QString &path, QLatin1String text)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? log.readAll().count(QByteArray(text.data(), text.size())) : 0;
}

} // namespace

class tst_PanelEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabsAreMadeRenamedReorderedAndClosedWithThePanelsControls();
    void aListingKeepsEveryNameThroughBothLayouts();
    void theWheelScrollsLessAndTypesNothingIntoTheShell();
    void boxLinesJoinAcrossRows();

private:
    QString socket() const { return m_rig->socket(); }
    QString settingsDir() const { return m_rig->settingsDir(); }
    QList<SessionSnapshot> storedTabs() const;
    std::optional<TabLayout> storedLayout() const;
    std::optional<Appearance> storedAppearance() const;
    QStringList storedTitles() const;
    // What `wendlark --list-tabs` answers, as a script reads it.
    QString listedTabs() const;
    // Where the control that `find` picks lies on the screen now: the same views are built here
    // at the panel's size, with the stored tabs and layout, and asked.
    QPoint locate(const std::function<QWidget *(ExpandedView &)> &find) const;
    // The same, for a point that `find` gives in the view's coordinates (none: a null point).
    QPoint locatePoint(const std::function<QPoint(ExpandedView &)> &find) const;
    QPoint tabInTopBar(int index) const;
    bool click(QPoint p, int button = 1) const { return !p.isNull() && server->clickAt(p, button); }

    std::unique_ptr<AppRig> m_rig;
};

void tst_PanelEndToEnd::initTestCase()
{
    // The views built to find controls have no daemon; their start failures say nothing here.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*=false"));
}

void tst_PanelEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
    AppProcess::Options options = m_rig->options();
    options.environment.insert(QStringLiteral("PS1"), QStringLiteral("\\u@wendlark:\\w\\$ "));
    QVERIFY(m_rig->app.launch(options, waitMs));
    QVERIFY(m_rig->app.openPanel(waitMs));
    // Clicks land on the panel once its opening motion has settled, a user's eye being slower.
    QTest::qWait(int(4 * 1000 * WendlarkViewPresenter::spring.settleSeconds()));
}

void tst_PanelEndToEnd::cleanup()
{
    m_rig.reset();
}

QList<SessionSnapshot> tst_PanelEndToEnd::storedTabs() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return SessionSnapshot::decodeList(
               disk.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray())
        .value_or(QList<SessionSnapshot>{});
}

std::optional<TabLayout> tst_PanelEndToEnd::storedLayout() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    const auto settings = SettingsSnapshot::decode(
        disk.value(QStringLiteral("Wendlark.Settings")).toByteArray());
    return settings ? settings->tabLayout : std::nullopt;
}

std::optional<Appearance> tst_PanelEndToEnd::storedAppearance() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    const auto settings = SettingsSnapshot::decode(
        disk.value(QStringLiteral("Wendlark.Settings")).toByteArray());
    return settings ? settings->appearance : std::nullopt;
}

QString tst_PanelEndToEnd::listedTabs() const
{
    QProcess request;
    request.setProcessEnvironment(m_rig->requestEnvironment(*server));
    request.start(QStringLiteral(APP_PATH), {QStringLiteral("--list-tabs")});
    if (!request.waitForFinished(waitMs)) {
        request.kill();
        request.waitForFinished();
        return {};
    }
    return QString::fromUtf8(request.readAllStandardOutput());
}

QStringList tst_PanelEndToEnd::storedTitles() const
{
    QStringList titles;
    for (const SessionSnapshot &tab : storedTabs())
        titles.append(tab.title);
    return titles;
}

QPoint tst_PanelEndToEnd::locate(const std::function<QWidget *(ExpandedView &)> &find) const
{
    return locatePoint([&find](ExpandedView &view) {
        QWidget *widget = find(view);
        if (!widget || !widget->isVisible())
            return QPoint();
        return widget->mapTo(&view, widget->rect().center());
    });
}

QPoint tst_PanelEndToEnd::locatePoint(const std::function<QPoint(ExpandedView &)> &find) const
{
    const QRect panel = m_rig->app.panelGeometry();
    const QList<SessionSnapshot> tabs = storedTabs();
    StateFixture fixture;
    auto state = fixture.make();
    state->setTabLayout(storedLayout().value_or(TabLayout::leftSidebar));
    ExpandedView view(*state);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(panel.size());
    view.show();
    // Opened one after another, each selected in turn, as the application's were: the tab strip
    // scrolls to each selected tab, so where it stands now depends on that history.
    while (state->tabs().sessions().size() < tabs.size()) {
        state->tabs().createSession();
        QCoreApplication::processEvents();
    }
    std::optional<QUuid> active;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        state->tabs().sessions().at(i)->setTitle(tabs.at(i).title);
        if (tabs.at(i).isActive)
            active = state->tabs().sessions().at(i)->id();
    }
    if (active)
        state->tabs().switchToSession(*active);
    QCoreApplication::processEvents();
    const QPoint found = find(view);
    return found.isNull() ? QPoint() : panel.topLeft() + found;
}

QPoint tst_PanelEndToEnd::tabInTopBar(int index) const
{
    return locate([index](ExpandedView &view) -> QWidget * {
        QList<TabButtonView *> tabs = view.navBar()->findChildren<TabButtonView *>();
        std::sort(tabs.begin(), tabs.end(), [&](QWidget *a, QWidget *b) {
            return a->mapTo(&view, QPoint()).x() < b->mapTo(&view, QPoint()).x();
        });
        return index < tabs.size() ? tabs.at(index) : nullptr;
    });
}

void tst_PanelEndToEnd::tabsAreMadeRenamedReorderedAndClosedWithThePanelsControls()
{
    const auto named = [](const char *name) {
        return [name](ExpandedView &view) { return view.findChild<QWidget *>(QLatin1String(name)); };
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedTabs().size(), 1, waitMs);

    // Four more tabs from the sidebar's new-tab button: each one opens active and is stored.
    for (int count = 2; count <= 5; ++count) {
        const QPoint button = locate(named("sidebarNewTabButton"));
        QVERIFY(click(button));
        QTRY_VERIFY2_WITH_TIMEOUT(storedTabs().size() == count && storedTabs().last().isActive,
                                  qPrintable(QStringLiteral("tab %1 by a click at %2,%3 in %4")
                                                 .arg(count)
                                                 .arg(button.x())
                                                 .arg(button.y())
                                                 .arg(storedTitles().join(QLatin1Char(',')))),
                                  waitMs);
    }
    QCOMPARE(storedTitles(),
             (QStringList{"Terminal 1", "Terminal 2", "Terminal 3", "Terminal 4", "Terminal 5"}));
    QTest::qWait(300); // painted at most once per frame
    screenshot(QStringLiteral("panel-sidebar-dark.png"), m_rig->app.panelGeometry());

    // To the top bar: the panel takes the top bar's width.
    QVERIFY(click(locate(named("sidebarLayoutButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(storedLayout() == TabLayout::topBar, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().width(), 720, waitMs);

    // Rename the second tab through its menu; a name with spaces around it is trimmed.
    QVERIFY(click(tabInTopBar(1), 3));
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->app.findWindow(isMenu).isEmpty(), waitMs);
    // The question is a sheet inside the panel, which keeps the keyboard: what is typed once the
    // menu has let it go is its field's.
    QVERIFY(server->key(QStringLiteral("Down")));
    QVERIFY(server->key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->app.findWindow(isMenu).isEmpty() && m_rig->app.panelHoldsKeyboard(),
                             waitMs);
    QVERIFY(server->key(QStringLiteral("ctrl+a")));
    QVERIFY(server->type(QStringLiteral("  build box ")));
    QVERIFY(server->key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(storedTabs().at(1).title, QStringLiteral("build box"), waitMs);
    QVERIFY(storedTabs().at(1).isCustomTitle);
    QVERIFY(m_rig->app.findWindow(isMenu).isEmpty());

    // Drag the first tab onto the third: it takes the third's place.
    const QPoint from = tabInTopBar(0);
    const QPoint to = tabInTopBar(2);
    QVERIFY(server->moveTo(from));
    QVERIFY(server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 10; ++step) {
        QVERIFY(
            server->moveByXTest(from + (to - from) * (step - 1) / 10, from + (to - from) * step / 10));
        QTest::qWait(30);
    }
    QVERIFY(server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(
        storedTitles(),
        (QStringList{"build box", "Terminal 3", "Terminal 1", "Terminal 4", "Terminal 5"}), waitMs);

    // A tab with a program running asks before it closes; "Close Tab" closes it.
    QVERIFY(click(tabInTopBar(3)));
    QTRY_VERIFY_WITH_TIMEOUT(storedTabs().at(3).isActive, waitMs);
    const QString typed = m_rig->dir.file(QStringLiteral("typed"));
    QVERIFY(
        m_rig->app.typeUntil(QStringLiteral("echo typed > ") + typed + QStringLiteral("; sleep 1000"),
                             [&] { return fileText(typed) == QLatin1String("typed"); }));
    // Busy once the daemon has told the app what runs there, as the listing shows.
    QTRY_VERIFY_WITH_TIMEOUT(
        listedTabs().contains(QRegularExpression(QStringLiteral("\\trunning\\tsleep\\n"))), waitMs);
    QVERIFY(click(locatePoint([](ExpandedView &view) {
        for (TabButtonView *tab : view.navBar()->findChildren<TabButtonView *>()) {
            if (tab->isActive())
                return tab->mapTo(&view, tab->closeMarkRect().center().toPoint());
        }
        return QPoint();
    })));
    QTest::qWait(300); // painted at most once per frame
    screenshot(QStringLiteral("panel-close-confirmation.png"), m_rig->app.panelGeometry());
    QCOMPARE(storedTabs().size(), 5); // it asked first
    // Cancel is the default; "Close Tab" is the button before it.
    QVERIFY(server->key(QStringLiteral("shift+Tab")));
    QVERIFY(server->key(QStringLiteral("space")));
    QTRY_COMPARE_WITH_TIMEOUT(
        storedTitles(), (QStringList{"build box", "Terminal 3", "Terminal 1", "Terminal 5"}), waitMs);

    // Search with the find bar: it takes the keyboard while open and gives it back when it closes.
    const QString printed = m_rig->dir.file(QStringLiteral("printed"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("printf 'needle one\\nhay\\nNeedle two\\n'; touch ")
                                     + printed,
                                 [&] { return QFile::exists(printed); }));
    // The panel's keys arrive in order: the bar has the keyboard before the first letter, however
    // far it has slid in.
    QVERIFY(server->key(QStringLiteral("super+f")));
    QVERIFY(server->type(QStringLiteral("needle")));
    QVERIFY(server->key(QStringLiteral("Return")));
    QTest::qWait(300);
    screenshot(QStringLiteral("panel-find-bar.png"), m_rig->app.panelGeometry());
    QVERIFY(server->key(QStringLiteral("Escape")));
    const QString after = m_rig->dir.file(QStringLiteral("after-find"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("echo back > ") + after,
                                 [&] { return fileText(after) == QLatin1String("back"); }));

    // A shell that exits leaves the ended overlay; its Restart brings a working shell back.
    const QString daemonLog = m_rig->dir.file(QStringLiteral("d.log"));
    const QLatin1String endedLine("\" ended, exit code 0");
    const QLatin1String startedLine("\" started, pid ");
    const qsizetype ended = logLines(daemonLog, endedLine);
    QVERIFY(server->type(QStringLiteral("exit")));
    QVERIFY(server->key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(logLines(daemonLog, endedLine) > ended, waitMs);
    QTest::qWait(2 * TerminalOverlay::fadeMs); // the overlay's fade, for the picture
    screenshot(QStringLiteral("panel-session-ended.png"), m_rig->app.panelGeometry());
    // The daemon writes the end before the application hears it: Restart is clicked, a fade
    // apart, until the daemon starts a shell again.
    const qsizetype started = logLines(daemonLog, startedLine);
    const QPoint restart = locate(named("restartButton"));
    QVERIFY(QTest::qWaitFor(
        [&] {
        return click(restart)
            && QTest::qWaitFor([&] { return logLines(daemonLog, startedLine) > started; },
                               TerminalOverlay::fadeMs);
        },
        waitMs));
    const QString restarted = m_rig->dir.file(QStringLiteral("restarted"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("echo $((40+2)) > ") + restarted,
                                 [&] { return fileText(restarted) == QLatin1String("42"); }));

    QTest::qWait(300);
    screenshot(QStringLiteral("panel-topbar-dark.png"), m_rig->app.panelGeometry());
    // The terminal fills most of the panel: its background is what the panel shows most.
    const auto panelBackground = [&] { return mostCommonColor(grab(m_rig->app.panelGeometry())); };
    QVERIFY2(nearColor(panelBackground(), TerminalPalette::dark().background),
             qPrintable(panelBackground().name()));
    // Light appearance, from the top bar's appearance button: stored, and drawn.
    QVERIFY(click(locate(named("appearanceButton"))));
    QTRY_COMPARE_WITH_TIMEOUT(storedAppearance(), std::optional(Appearance::light), waitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(nearColor(panelBackground(), TerminalPalette::light().background),
                              qPrintable(panelBackground().name()), waitMs);
    screenshot(QStringLiteral("panel-topbar-light.png"), m_rig->app.panelGeometry());
    // Back to the sidebar, still light.
    QVERIFY(click(locate(named("layoutSwitch"))));
    QTRY_VERIFY_WITH_TIMEOUT(storedLayout() == TabLayout::leftSidebar, waitMs);
    // Drawn: the sidebar's column along the left edge, no longer the terminal's ground there,
    // and the terminal beside it still light.
    const auto leftColumn = [&] {
        const QRect panel = m_rig->app.panelGeometry();
        return mostCommonColor(
            grab(QRect(panel.left() + 8, panel.top() + panel.height() / 3, 24, panel.height() / 3)));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!nearColor(leftColumn(), TerminalPalette::light().background),
                              qPrintable(leftColumn().name()), waitMs);
    QVERIFY2(nearColor(panelBackground(), TerminalPalette::light().background),
             qPrintable(panelBackground().name()));
    screenshot(QStringLiteral("panel-sidebar-light.png"), m_rig->app.panelGeometry());
}

// The terminal loses columns in the sidebar layout and gets them back in the top bar: a listing
// printed in the top bar, and a line of names longer than a row, come back whole in the text a
// user copies.
void tst_PanelEndToEnd::aListingKeepsEveryNameThroughBothLayouts()
{
    const auto named = [](const char *name) {
        return [name](ExpandedView &view) { return view.findChild<QWidget *>(QLatin1String(name)); };
    };
    const auto columns = [this] {
        return locatePoint([](ExpandedView &view) {
                   return QPoint(view.terminalArea()->terminalView().engine().columns(), 0);
               }).x()
             - m_rig->app.panelGeometry().x();
    };
    QVERIFY(click(locate(named("sidebarLayoutButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(storedLayout() == TabLayout::topBar, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().width(), 720, waitMs);
    const int topBarColumns = columns();

    const QString listed = m_rig->dir.file(QStringLiteral("listed"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("ls /; echo /*; echo ok > ") + listed,
                                 [&] { return fileText(listed) == QLatin1String("ok"); }));
    const QStringList names =
        QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const QString paths = QLatin1Char('/') + names.join(QLatin1String(" /"));
    QVERIFY(paths.size() > topBarColumns); // it wraps

    QVERIFY(click(locate(named("layoutSwitch"))));
    QTRY_VERIFY_WITH_TIMEOUT(storedLayout() == TabLayout::leftSidebar, waitMs);
    // The sidebar's width, which the views built here take from the panel.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().width(), 820, waitMs);
    QVERIFY(columns() < topBarColumns);
    QTest::qWait(int(4 * 1000 * WendlarkViewPresenter::spring.settleSeconds())); // for the picture
    screenshot(QStringLiteral("listing-sidebar.png"), m_rig->app.panelGeometry());
    QVERIFY(click(locate(named("sidebarLayoutButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(storedLayout() == TabLayout::topBar, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().width(), 720, waitMs);
    QTest::qWait(int(4 * 1000 * WendlarkViewPresenter::spring.settleSeconds())); // for the picture
    screenshot(QStringLiteral("listing-topbar-again.png"), m_rig->app.panelGeometry());

    // Select All from the terminal's menu (its last item), then the copy shortcut.
    const QPoint terminal = locate([](ExpandedView &view) { return view.terminalArea(); });
    QGuiApplication::clipboard()->clear();
    QVERIFY(click(terminal, 3));
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig->app.findWindow(isMenu).isEmpty(), waitMs);
    QVERIFY(server->key(QStringLiteral("Up")) && server->key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->app.findWindow(isMenu).isEmpty() && m_rig->app.panelHoldsKeyboard(),
                             waitMs);
    QVERIFY(server->key(QStringLiteral("ctrl+shift+c")));
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(QLatin1String("echo ok")),
                             waitMs);
    const QString text = QGuiApplication::clipboard()->text();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(
        QRegularExpression(QStringLiteral(".*ls /; echo /\\*; echo ok.*")));
    QVERIFY2(start >= 0, qPrintable(text));
    QVERIFY2(lines.contains(paths), qPrintable(text));
    QStringList copied;
    for (qsizetype i = start + 1; i < lines.size(); ++i)
        copied += lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : names)
        QVERIFY2(copied.contains(name), qPrintable(name + QStringLiteral(" missing from: ") + text));
}

// less shows a long file on the alternate screen and does not read the mouse: the wheel pages it,
// and nothing of it reaches the shell once less is gone.
void tst_PanelEndToEnd::theWheelScrollsLessAndTypesNothingIntoTheShell()
{
    QFile file(m_rig->dir.file(QStringLiteral("long.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 400; ++i)
        file.write("line " + QByteArray::number(i) + " of a long file\n");
    file.close();
    const QString ready = m_rig->dir.file(QStringLiteral("ready"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("cd ") + m_rig->dir.path()
                                     + QStringLiteral("; echo ok > ") + ready,
                                 [&] { return fileText(ready) == QLatin1String("ok"); }));
    const QRect area(
        locatePoint([](ExpandedView &view) { return view.terminalArea()->mapTo(&view, QPoint(0, 0)); }),
        locatePoint([](ExpandedView &view) {
            const QWidget *terminal = view.terminalArea();
            return terminal->mapTo(&view, QPoint(terminal->width() - 1, terminal->height() - 1));
        }));
    // The shell's few lines stay at the top; less's page reaches the bottom.
    QVERIFY(!lowerHalfHasText(grab(area)));
    QVERIFY(server->type(QStringLiteral("less long.txt")) && server->key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(lowerHalfHasText(grab(area)), waitMs);
    const QImage before = grab(area);
    QVERIFY(click(area.center(), 5));
    QVERIFY(click(area.center(), 5));
    QTRY_VERIFY_WITH_TIMEOUT(grab(area) != before, waitMs);
    screenshot(QStringLiteral("less-after-wheel.png"), m_rig->app.panelGeometry());

    QVERIFY(server->key(QStringLiteral("q")));
    const QString marker = m_rig->dir.file(QStringLiteral("marker"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("echo clean-$((6*7)) > ") + marker,
                                 [&] { return fileText(marker) == QLatin1String("clean-42"); }));
}

// A box of line-drawing characters: its sides run unbroken from row to row on the screen.
void tst_PanelEndToEnd::boxLinesJoinAcrossRows()
{
    QFile box(m_rig->dir.file(QStringLiteral("box.txt")));
    QVERIFY(box.open(QIODevice::WriteOnly));
    box.write("\u250c" + QByteArray("\u2500").repeated(8) + "\u2510\n");
    for (int i = 0; i < 2; ++i)
        box.write("\u2502" + QByteArray(8, ' ') + "\u2502\n");
    box.write("\u2514" + QByteArray("\u2500").repeated(8) + "\u2518\n");
    box.close();
    const QString shown = m_rig->dir.file(QStringLiteral("shown"));
    QVERIFY(m_rig->app.typeUntil(QStringLiteral("clear; cat ") + box.fileName()
                                     + QStringLiteral("; echo ok > ") + shown,
                                 [&] { return fileText(shown) == QLatin1String("ok"); }));
    const QRect area(
        locatePoint([](ExpandedView &view) { return view.terminalArea()->mapTo(&view, QPoint(0, 0)); }),
        locatePoint([](ExpandedView &view) {
            const QWidget *terminal = view.terminalArea();
            return terminal->mapTo(&view, QPoint(terminal->width() - 1, terminal->height() - 1));
        }));
    const int cellHeight = locatePoint([](ExpandedView &view) {
                               return QPoint(
                                   int(std::ceil(view.terminalArea()->terminalView().cellHeight())), 0);
                           }).x()
                         - m_rig->app.panelGeometry().x();
    // The longest unbroken run of light pixels down any column: the box's sides run from the
    // middle of the top row to the middle of the bottom one, three rows. The screen is drawn
    // at most once a frame after the output, so it is read until the box is there.
    const auto longestRun = [&] {
        const QImage image = grab(area);
        int longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            int run = 0;
            for (int y = 0; y < image.height(); ++y) {
                run = qGray(image.pixel(x, y)) > 128 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    };
    int longest = 0;
    (void)QTest::qWaitFor([&] { return 2 * (longest = longestRun()) >= 5 * cellHeight; }, waitMs);
    screenshot(QStringLiteral("box-drawing.png"), m_rig->app.panelGeometry());
    QVERIFY2(2 * longest >= 5 * cellHeight,
             qPrintable(QStringLiteral("%1 px, rows of %2 px").arg(longest).arg(cellHeight)));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_PanelEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_PanelEndToEnd.moc"
