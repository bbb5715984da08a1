// The expanded panel of the real application under a real X server (Xvfb with openbox) stays with
// the pointer and on the screen, used as a user does: dragged smaller by its top edge and held
// there, zoomed and restored with its window button, and moved low on the screen before its
// settings popover is opened, whose every row stays in reach. Where the user leaves it stays: the
// dock after a quit, the size after a crash.
//
// Where a control sits is asked of the same views built in this process at the panel's size
// (never shown on the screen), so the test clicks what a user sees.

#include "AppProcess.h"
#include "AppRig.h"
#include "ImageColors.h"
#include "models/TerminalPalette.h"
#include "geometry/ResizeGeometry.h"
#include "panel/ExpandedView.h"
#include "panel/WendlarkViewPresenter.h"
#include "settings/SettingsPopoverView.h"
#include "shell/PanelController.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "views/controls/LarkPopoverWindow.h"
#include "views/frame/TrafficLightButtonsView.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
// Long enough for a panel that counts the pointer as gone to have collapsed: the exit check's
// wait, then the collapse's phase.
constexpr int collapseMs = PanelController::exitCheckDelayMs + PanelController::phaseDelayMs;

XServer *server = nullptr;

void screenshot(const QString &name, const QRect &crop)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(shot.copy(crop).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->geometry();
}

bool isSettingsPopover(const QRect &g)
{
    return g.width()
            == SettingsPopoverView::popoverWidth + 2 * LarkPopoverWindow::border
                   + LarkPopoverWindow::arrowHeight
        && g.height() > 300;
}

} // namespace

class tst_PanelOnScreenEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void topEdgeDragFollowsThePointerAndKeepsThePanelOpen();
    void zoomButtonTwiceKeepsThePanelUnderThePointer();
    void settingsPopoverLowOnTheScreenStaysOnItWithEveryRowInReach();
    void aDockAtTheRightEdgeIsThereAfterAQuit();
    void aResizeOutlivesACrash();

private:
    // Where the point that `find` gives (in the view's coordinates) lies on the screen now: the
    // same views are built here at the panel's size, and asked.
    QPoint locate(const std::function<QPoint(ExpandedView &)> &find) const;
    // Where the widget of that name lies on the screen now.
    QRect locateWidget(const char *name) const;
    QPoint zoomButton() const;
    // The sidebar's header beside the window buttons, by which the panel is dragged.
    QPoint header() const;
    // The pointer leaves an open panel as a hand does, and the panel closes to its pill.
    bool leaveToThePill(QPoint to) const;
    // Presses at `from`, moves the pointer to `to` in steps as a hand does, and holds it there.
    bool pressAndDrag(QPoint from, QPoint to) const;
    bool release() const { return server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); }
    // Types a command until it has written `text` into a file: the panel has the keyboard.
    bool typedIntoThePanel(const QString &text) const;

    std::unique_ptr<AppRig> m_rig;
};

void tst_PanelOnScreenEndToEnd::initTestCase()
{
    // The views built to find controls have no daemon; their start failures say nothing here.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*=false"));
}

void tst_PanelOnScreenEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
    QVERIFY(m_rig->app.launch(m_rig->options(), waitMs));
    QVERIFY(m_rig->app.openPanel(waitMs));
    // Presses land on the panel once its opening motion has settled, a user's eye being slower.
    QTest::qWait(int(4 * 1000 * WendlarkViewPresenter::spring.settleSeconds()));
}

void tst_PanelOnScreenEndToEnd::cleanup()
{
    release();
    m_rig.reset();
}

QPoint tst_PanelOnScreenEndToEnd::locate(const std::function<QPoint(ExpandedView &)> &find) const
{
    const QRect panel = m_rig->app.panelGeometry();
    StateFixture fixture;
    auto state = fixture.make();
    ExpandedView view(*state);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(panel.size());
    view.show();
    QCoreApplication::processEvents();
    const QPoint found = find(view);
    return found.isNull() ? QPoint() : panel.topLeft() + found;
}

QRect tst_PanelOnScreenEndToEnd::locateWidget(const char *name) const
{
    QSize size;
    const QPoint topLeft = locate([name, &size](ExpandedView &view) {
        QWidget *widget = view.findChild<QWidget *>(QLatin1String(name));
        if (!widget || !widget->isVisible())
            return QPoint();
        size = widget->size();
        return widget->mapTo(&view, QPoint(0, 0));
    });
    return topLeft.isNull() ? QRect() : QRect(topLeft, size);
}

QPoint tst_PanelOnScreenEndToEnd::zoomButton() const
{
    return locate([](ExpandedView &view) {
        auto *lights = view.findChild<TrafficLightButtonsView *>();
        const QRectF zoom = lights->buttonRect(TrafficLightButtonsView::Button::zoom);
        return lights->mapTo(&view, zoom.center().toPoint());
    });
}

QPoint tst_PanelOnScreenEndToEnd::header() const
{
    return locate([](ExpandedView &view) {
        auto *lights = view.findChild<TrafficLightButtonsView *>();
        const QPoint beside = lights->mapTo(&view, QPoint(lights->width() + 12, lights->height() / 2));
        return view.childAt(beside) == view.findChild<QWidget *>(QStringLiteral("sidebarHeader"))
                 ? beside
                 : QPoint();
    });
}

bool tst_PanelOnScreenEndToEnd::leaveToThePill(QPoint to) const
{
    return server->moveTo(to) && server->moveByXTest(to, to + QPoint(10, 10))
        && QTest::qWaitFor([&] { return AppProcess::isPill(m_rig->app.panelGeometry()); }, waitMs);
}

bool tst_PanelOnScreenEndToEnd::pressAndDrag(QPoint from, QPoint to) const
{
    if (!server->moveTo(from) || !server->xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    constexpr int steps = 10;
    for (int step = 1; step <= steps; ++step) {
        if (!server->moveByXTest(from + (to - from) * (step - 1) / steps,
                                 from + (to - from) * step / steps))
            return false;
        QTest::qWait(30);
    }
    return true;
}

bool tst_PanelOnScreenEndToEnd::typedIntoThePanel(const QString &text) const
{
    const QString file = m_rig->dir.file(text);
    return m_rig->app.typeUntil(QStringLiteral("echo %1 > %2").arg(text, file),
                                [&] { return fileText(file) == text; });
}

void tst_PanelOnScreenEndToEnd::topEdgeDragFollowsThePointerAndKeepsThePanelOpen()
{
    const QRect start = m_rig->app.panelGeometry();
    QVERIFY(AppProcess::isExpanded(start));
    // On the top handle, clear of the corner handles.
    const QPoint grab(start.center().x(), start.top() + 4);
    const QPoint held = grab + QPoint(0, 200);

    // Dragged down and held still: the top edge follows the pointer, the bottom stays.
    QVERIFY(pressAndDrag(grab, held));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().top(), held.y() - 4, waitMs);
    QCOMPARE(m_rig->app.panelGeometry().bottom(), start.bottom());
    QTest::qWait(collapseMs);
    QVERIFY(AppProcess::isExpanded(m_rig->app.panelGeometry()));
    // Let go with the pointer still: the pointer is still on the panel, which stays open.
    QVERIFY(release());
    QTest::qWait(collapseMs);
    const QRect resized = m_rig->app.panelGeometry();
    // A drag keeps the size within its limits: the first start's width of 450 becomes the least.
    const int width = std::max(start.width(), int(ResizeGeometry::minExpandedSize.width()));
    QCOMPARE(resized, QRect(start.left(), held.y() - 4, width, start.height() - 200));
    QVERIFY(resized.contains(held));
    // The marker: the panel still has the keyboard, so it never collapsed.
    QVERIFY(typedIntoThePanel(QStringLiteral("kept")));

    // Grown again up to the top of the screen, where the pointer stops: still open, the top
    // under the pointer.
    QVERIFY(pressAndDrag(held, QPoint(held.x(), 0)));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().top(), screenArea().top(), waitMs);
    QVERIFY(release());
    QTest::qWait(collapseMs);
    QCOMPARE(m_rig->app.panelGeometry(), QRect(start.left(), 0, width, start.bottom() + 1));

    // The pointer's own move away does count: the panel collapses to its pill.
    QVERIFY(server->moveTo(QPoint(start.right() + 300, 450)));
    QVERIFY(server->moveByXTest(QPoint(start.right() + 300, 450), QPoint(start.right() + 310, 460)));
    QTRY_VERIFY_WITH_TIMEOUT(AppProcess::isPill(m_rig->app.panelGeometry()), waitMs);
}

void tst_PanelOnScreenEndToEnd::zoomButtonTwiceKeepsThePanelUnderThePointer()
{
    const QRect start = m_rig->app.panelGeometry();
    const QRect screen = screenArea();
    QVERIFY(server->clickAt(zoomButton()));
    // As large as the screen allows, from the panel's top-left corner.
    const QRect maximized(start.left(), screen.top(), 1000, std::min(screen.height(), 1100));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), maximized, waitMs);

    const QPoint button = zoomButton();
    QVERIFY(server->clickAt(button));
    // The smallest size, its top-left corner kept: the button is still under the pointer.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry(), QRect(maximized.topLeft(), QSize(520, 300)),
                              waitMs);
    QTest::qWait(collapseMs);
    QVERIFY(m_rig->app.panelGeometry().contains(button));
    QCOMPARE(zoomButton(), button);
    QVERIFY(typedIntoThePanel(QStringLiteral("restored")));
    QTest::qWait(300); // painted at most once per frame
    // What the picture shows: the panel at its smallest size, the terminal in its dark ground.
    const QColor ground = mostCommonColor(
        QGuiApplication::primaryScreen()->grabWindow(0).copy(m_rig->app.panelGeometry()).toImage());
    QVERIFY2(nearColor(ground, TerminalPalette::dark().background), qPrintable(ground.name()));
    screenshot(QStringLiteral("panel-restored-under-the-pointer.png"),
               m_rig->app.panelGeometry().adjusted(-8, -8, 8, 8));
}

void tst_PanelOnScreenEndToEnd::settingsPopoverLowOnTheScreenStaysOnItWithEveryRowInReach()
{
    const QRect screen = screenArea();
    // Made as low as it goes by its top edge, then moved to the bottom of the screen by the
    // sidebar's header, beside the window buttons.
    const QRect tall = m_rig->app.panelGeometry();
    const QPoint topEdge(tall.center().x(), tall.top() + 4);
    QVERIFY(pressAndDrag(topEdge, topEdge + QPoint(0, tall.height() - 300)));
    QVERIFY(release());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().height(), 300, waitMs);
    const QPoint grab = header();
    QVERIFY(!grab.isNull());
    const QRect start = m_rig->app.panelGeometry();
    QVERIFY(pressAndDrag(grab, grab + QPoint(0, screen.bottom() - start.bottom() + 40)));
    QVERIFY(release());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().bottom(), screen.bottom(), waitMs);
    QTest::qWait(collapseMs);
    QVERIFY(AppProcess::isExpanded(m_rig->app.panelGeometry()));

    // The gear, near the top of a panel low on the screen: the popover stands beside it, its
    // arrow on the gear's top-trailing corner, and all of it on the screen.
    const QRect gear = locateWidget("sidebarSettingsButton");
    QVERIFY(!gear.isEmpty());
    QVERIFY(server->clickAt(gear.center()));
    QRect popover;
    QTRY_VERIFY_WITH_TIMEOUT(!(popover = m_rig->app.findWindow(isSettingsPopover)).isEmpty(), waitMs);
    QVERIFY2(screen.contains(popover), qPrintable(QStringLiteral("popover %1,%2 %3x%4")
                                                      .arg(popover.x())
                                                      .arg(popover.y())
                                                      .arg(popover.width())
                                                      .arg(popover.height())));
    // Hanging below the gear, it would have run off the bottom.
    QVERIFY(gear.bottom() + popover.height() > screen.bottom());
    QCOMPARE(popover.left(), gear.right() + 1);
    QVERIFY(popover.top() <= gear.top() && popover.bottom() >= gear.top());
    QTest::qWait(300); // painted at most once per frame
    screenshot(QStringLiteral("settings-popover-low-on-the-screen.png"),
               m_rig->app.panelGeometry().united(popover).adjusted(-8, -8, 8, 8) & screen);

    // Its last rows, scrolled to, are on the screen, and Quit quits.
    const QPoint content = popover.topLeft()
                         + QPoint(LarkPopoverWindow::arrowHeight + LarkPopoverWindow::border,
                                  LarkPopoverWindow::border);
    StateFixture fixture;
    auto state = fixture.make();
    SettingsPopoverView view(*state);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(popover.width() - LarkPopoverWindow::arrowHeight - 2 * LarkPopoverWindow::border,
                popover.height() - 2 * LarkPopoverWindow::border);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = view.scrollArea()->verticalScrollBar();
    if (bar->maximum() > 0) {
        for (int notch = 0; notch < 20; ++notch)
            QVERIFY(server->clickAt(popover.center(), 5));
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    for (const char *row : {"aboutRow", "feedbackRow", "quitRow"}) {
        QWidget *widget = view.findChild<QWidget *>(QLatin1String(row));
        const QRect onScreen(content + widget->mapTo(&view, QPoint(0, 0)), widget->size());
        QVERIFY2(screen.contains(onScreen) && popover.contains(onScreen), row);
    }
    QWidget *quit = view.findChild<QWidget *>(QStringLiteral("quitRow"));
    QTest::qWait(300);
    screenshot(QStringLiteral("settings-popover-low-on-the-screen-scrolled.png"),
               m_rig->app.panelGeometry().united(popover).adjusted(-8, -8, 8, 8) & screen);
    QVERIFY(server->clickAt(content + quit->mapTo(&view, quit->rect().center())));
    QVERIFY(m_rig->app.waitForExit(waitMs));
}

// Dragged by its header against the right edge, the panel docks there as it closes; quit and
// started again, the pill waits at that edge, as high up, and the panel opens where it was left.
void tst_PanelOnScreenEndToEnd::aDockAtTheRightEdgeIsThereAfterAQuit()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint grab = header();
    QVERIFY(!grab.isNull());
    const QRect start = m_rig->app.panelGeometry();
    QVERIFY(pressAndDrag(grab, grab + QPoint(screen.right() - start.right() + 40, 0)));
    QVERIFY(release());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().right(), screen.right(), waitMs);
    const QRect placed = m_rig->app.panelGeometry();
    QVERIFY(leaveToThePill(QPoint(200, 450)));
    const QRect pill = m_rig->app.panelGeometry();
    QCOMPARE(pill.right(), screen.right());
    QVERIFY(pill.height() > pill.width());

    QVERIFY(m_rig->app.terminate(waitMs));
    QVERIFY(m_rig->app.launch(m_rig->options(), waitMs));
    QCOMPARE(m_rig->app.panelGeometry(), pill);
    QVERIFY(m_rig->app.openPanel(waitMs));
    // Where it was left, against the right edge; its height too (the first start's width is
    // below the least a start restores).
    QCOMPARE(m_rig->app.panelGeometry().right(), screen.right());
    QCOMPARE(m_rig->app.panelGeometry().height(), placed.height());
}

// A crash right after a resize: the next start opens the panel at the new size.
void tst_PanelOnScreenEndToEnd::aResizeOutlivesACrash()
{
    const QRect start = m_rig->app.panelGeometry();
    const QPoint grab(start.center().x(), start.top() + 4);
    QVERIFY(pressAndDrag(grab, grab + QPoint(0, 200)));
    QVERIFY(release());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().top(), grab.y() + 200 - 4, waitMs);
    const QSize resized = m_rig->app.panelGeometry().size();
    QVERIFY(resized != start.size());
    m_rig->app.kill();

    QVERIFY(m_rig->app.launch(m_rig->options(), waitMs));
    QVERIFY(m_rig->app.openPanel(waitMs));
    QCOMPARE(m_rig->app.panelGeometry().size(), resized);
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_PanelOnScreenEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_PanelOnScreenEndToEnd.moc"
