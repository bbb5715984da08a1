#include "shell/AppDelegate.h"

#include "access/PhoneAccess.h"
#include "base/ShortcutListTexts.h"
#include "geometry/PanelGeometry.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/TrackingHostingView.h"
#include "panel/WendlarkView.h"
#include "platform/EnteredScreen.h"
#include "platform/GlobalHotKey.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/GlobalMouseMonitor.h"
#include "platform/LayerShellWindow.h"
#include "platform/LoginItem.h"
#include "platform/QtScreens.h"
#include "platform/X11Window.h"
#include "services/AnalyticsService.h"
#include "services/DaemonLauncher.h"
#include "services/SettingsFile.h"
#include "shell/PanelController.h"
#include "shell/StatusItemIcon.h"
#include "shell/WendlarkPanel.h"
#include "state/LarkState.h"
#include "style/ReduceMotion.h"
#include "views/controls/BundleImages.h"
#include "views/controls/LarkPopoverWindow.h"
#include "views/controls/LarkSheet.h"
#include "views/frame/LaunchSplashView.h"
#include "views/terminal/TerminalContainerView.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace wendlark {

AppDelegate::AppDelegate(const LaunchOverrides &overrides, QObject *parent)
    : QObject(parent)
    , m_settings(SettingsFile::open(overrides.settingsFile()))
    , m_loginItem(std::make_unique<LoginItem>(overrides.autostartFolder()))
{
    DaemonEndpoint endpoint;
    if (overrides.overridesDaemon()) {
        // A socket of its own keeps the user's folder untouched; otherwise the user's own.
        DaemonLauncher::Config config = overrides.socketPath.isEmpty()
                                          ? DaemonLauncher::Config::forCurrentUser()
                                          : DaemonLauncher::Config();
        if (!overrides.socketPath.isEmpty())
            config.socketPath = overrides.socketPath;
        if (!overrides.daemonProgram.isEmpty()) {
            config.bundledProgram = overrides.daemonProgram;
            config.installedProgram.clear();
        }
        if (!overrides.daemonLogPath.isEmpty())
            config.logPath = overrides.daemonLogPath;
        m_ownLauncher = std::make_unique<DaemonLauncher>(config);
        m_launcher = m_ownLauncher.get();
        endpoint = {m_launcher->socketPath(), m_launcher};
    } else {
        endpoint = DaemonEndpoint::standard();
        m_launcher = endpoint.launcher;
    }

    LarkStateEnvironment environment;
    environment.settings = m_settings.get();
    environment.screens = QtScreens::layout;
    environment.endpoint = endpoint;
    environment.loginItem = m_loginItem.get();
    environment.quit = [] { QCoreApplication::quit(); };
    // Before the monitors are installed the chord is only stored; they grab the stored one.
    environment.grabHotKey = [this](const HotKey::Chord &chord) {
        return m_globalHotkeyMonitor ? m_globalHotkeyMonitor->setChord(chord) : HotKey::Grab::taken;
    };
    // A server kept to loopback is reached only there: the address shown (and its QR code) must
    // be that one, not the network's.
    if (environment.remoteLoopbackOnly)
        environment.localAddress = [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); };
    m_state = new LarkState(std::move(environment), this);
    m_state->panel().setReduceMotion(ReduceMotion::fromEnvironment());
}

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
    if (m_keyMonitorInstalled)
        qApp->removeEventFilter(this);
    // The panel's views hold the state by reference; they go before it.
    m_panel.reset();
}

LaunchSplashView *AppDelegate::splash() const
{
    return m_splash;
}

void AppDelegate::post(int delayMs, std::function<void()> block)
{
    QTimer::singleShot(delayMs, this, std::move(block));
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    QScreen *mainScreen = QGuiApplication::primaryScreen();
    if (!mainScreen)
        return;
    m_launched = true;

    connect(m_launcher, &DaemonLauncher::onDaemonReady, &m_state->tabs(),
            &TabList::recoverSessionsAfterDaemonRestart);
    QTimer::singleShot(0, m_launcher, [launcher = m_launcher] { launcher->ensureRunning(); });
    setupStatusItem();
    presentSplash();
    createPanel();
    installMonitors();
    startObservingState();
    startObservingActiveSession();
    startObservingWindowFocus();
    startUpdatePolling();
    checkForUpdates();
    // Left pinned by the last run (the state restored the pin): the panel comes back open.
    if (m_state->panel().isPinned())
        showPanelWhenLaunched();
    m_analytics = new AnalyticsService(m_state->serviceURL(), m_state->network(), this);
    m_analytics->pingLaunch();
    // The phone's server starts last; a failure leaves the application without it until the next
    // launch.
    QTimer::singleShot(0, m_state, [state = m_state] { state->phoneAccess().startRemoteServer(); });
}

void AppDelegate::setupStatusItem()
{
    m_statusItem = new QSystemTrayIcon(this);
    new StatusItemIcon(m_statusItem);
    m_statusItem->setToolTip(QStringLiteral("Wendlark"));

    m_statusMenu = std::make_unique<QMenu>();
    connect(m_statusMenu->addAction(QStringLiteral("Show/Hide Wendlark")), &QAction::triggered, this,
            &AppDelegate::togglePanel);
    connect(m_statusMenu->addAction(QStringLiteral("Pin/Unpin Wendlark")), &QAction::triggered, this,
            &AppDelegate::togglePinFromMenu);
    m_statusMenu->addSeparator();
    // The key is a hint, named as the settings name it (the text after the tab is the menu's
    // key column); Qt would call the Super key "Meta". The key itself is the shortcut table's.
    QAction *quit = m_statusMenu->addAction(QStringLiteral("Quit Wendlark\t")
                                            + ShortcutListTexts::quitKey());
    connect(quit, &QAction::triggered, this, &AppDelegate::quitApp);
    m_statusItem->setContextMenu(m_statusMenu.get());
    // A left click opens or closes the panel, as on other desktop trays; the menu is the other
    // button's.
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    m_statusItem->show();
}

void AppDelegate::presentSplash()
{
    LaunchSplashView::Options options;
    options.logoPath = BundleImages::logoSvg();
    options.reduceMotion = m_state->panel().reduceMotion();
    m_splash = new LaunchSplashView(options);
    m_splash->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_splash, &LaunchSplashView::finished, this, [this] {
        if (m_panel)
            m_panel->orderFront();
        if (m_splash)
            m_splash->close();
        m_splash = nullptr;
        if (std::exchange(m_showPanelWhenLaunched, false))
            showPanel();
    });
    m_splash->present(QGuiApplication::primaryScreen());
}

void AppDelegate::createPanel()
{
    // The dock's monitor is the one the panel was left on, where the pill goes back after every
    // opening; it starts there too.
    const auto screen = QtScreens::layout().screenIntersecting(
        ScreenRect(m_state->panel().panelPosition(), m_state->panel().expandedSize()));
    const ScreenRect visible = screen ? screen->visibleFrame : ScreenRect();
    const ScreenRect pill = PanelGeometry::pillFrame(m_state->panel().dockedEdge(),
                                                     m_state->panel().pillEdgeOffset(), visible);
    m_panel = std::make_unique<WendlarkPanel>(pill);

    PanelController::Environment environment;
    environment.screens = QtScreens::layout;
    environment.pointer = QtScreens::pointer;
    environment.enteredScreen = [entered = new EnteredScreen(this)]() -> std::optional<QString> {
        if (!LayerShellWindow::isAvailable())
            return std::nullopt;
        return entered->name();
    };
    environment.post = [this](int delayMs, std::function<void()> block) {
        post(delayMs, std::move(block));
    };
    // Only the panel's own popups (popovers, a tab's menu) hold it open; the tray's menu does not.
    environment.popupOpen = [this] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return false;
        if (qobject_cast<LarkPopoverWindow *>(popup))
            return true;
        QWidget *owner = popup->parentWidget();
        return owner && owner->window() == m_panel.get();
    };
    // Qt sees the buttons pressed on its own windows only: a drag that began on the panel.
    environment.buttonHeld = [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
    // XWayland's server keeps the pointer at the last place it saw it over our window.
    environment.leavesUnseen = X11Window::isXWayland();
    m_controller = new PanelController(m_state, m_panel.get(), std::move(environment), this);

    auto *root = new WendlarkView(*m_state);
    m_rootView = root;
    m_hostingView = new TrackingHostingView(root);
    connect(m_hostingView, &TrackingHostingView::onMouseExit, m_controller,
            &PanelController::pointerExited);
    m_panel->setContentView(m_hostingView);
    connect(root, &WendlarkView::shapeChanged, m_panel.get(),
            [panel = m_panel.get(), root] { panel->setMask(root->shape()); });
    m_panel->setMask(root->shape());
    m_panel->setIgnoresMouseEvents(true);
}

void AppDelegate::installMonitors()
{
    m_monitor = new GlobalMouseMonitor(this);
    m_monitor->watchWindow(m_panel->windowHandle());
    connect(m_monitor, &GlobalMouseMonitor::pointerMoved, m_controller, &PanelController::pointerMoved);
    // Watched also while expanded: a move outside the panel stands in for a leave that got lost.
    m_monitor->setEnabled(true);

    connect(m_panel.get(), &WendlarkPanel::onMoved, m_controller, &PanelController::windowMoved);
    m_moveObserverInstalled = true;

    qApp->installEventFilter(this);
    m_keyMonitorInstalled = true;

    m_globalHotkeyMonitor = new GlobalHotKey(m_state->preferences().hotKey(), this);
    connect(m_globalHotkeyMonitor, &GlobalHotKey::activated, this, &AppDelegate::handleHotKey);

    m_globalKeyMonitor = new GlobalKeyMonitor(this);
    connect(m_globalKeyMonitor, &GlobalKeyMonitor::keyPressed, this, &AppDelegate::handleGlobalKey);
    connect(&m_state->panel(), &PanelStore::isExpandedChanged, this,
            &AppDelegate::updateGlobalKeyMonitor);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppDelegate::updateGlobalKeyMonitor);
    startObservingScreens();
}

void AppDelegate::startObservingScreens()
{
    // One look at the screens after the changes of one turn: a monitor set up anew reports its
    // removal, its addition and its geometry one after the other.
    const auto changed = [this] {
        if (std::exchange(m_screensChangePending, true))
            return;
        post(0, [this] {
            m_screensChangePending = false;
            if (m_controller && !m_terminated)
                m_controller->screensChanged();
        });
    };
    const auto watch = [this, changed](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::availableGeometryChanged, this, changed);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen *screen) {
        watch(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void AppDelegate::updateGlobalKeyMonitor()
{
    if (!m_globalKeyMonitor)
        return;
    const bool otherApplicationActive = QGuiApplication::applicationState() != Qt::ApplicationActive;
    m_globalKeyMonitor->setEnabled(m_state->panel().isExpanded() && otherApplicationActive);
}

void AppDelegate::startObservingState()
{
    m_controller->startObservingState();
}

void AppDelegate::startObservingActiveSession()
{
    for (const auto changed :
         {&TabList::activeSessionIDChanged, &TabList::activeTerminalFocusRequested}) {
        m_stateObservers.append(connect(&m_state->tabs(), changed, this,
                                        [this] { post(0, [this] { focusActiveTerminal(); }); }));
    }
}

void AppDelegate::focusActiveTerminal()
{
    WendlarkTerminalView *terminal = shownTerminal();
    // An open sheet keeps the keyboard; it gives it to the terminal when it closes, also when it
    // opened before the panel had the keyboard (the offer on the first opening).
    if (LarkSheet *sheet = openSheet()) {
        if (terminal)
            sheet->setReturnFocus(terminal);
        sheet->bringForward();
        return;
    }
    if (terminal)
        terminal->setFocus(Qt::OtherFocusReason);
}

LarkSheet *AppDelegate::openSheet() const
{
    return m_rootView ? LarkSheet::openOver(m_rootView->expandedView()) : nullptr;
}

WendlarkTerminalView *AppDelegate::shownTerminal() const
{
    if (!m_rootView || !m_state->tabs().activeSession())
        return nullptr;
    TerminalSessionView *shown = m_rootView->expandedView()->terminalContainer()->terminalSessionView();
    return shown->session() == m_state->tabs().activeSession() ? &shown->terminalView() : nullptr;
}

void AppDelegate::startObservingWindowFocus()
{
    m_keyObservers.append(
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &AppDelegate::panelFocusChanged));
}

bool AppDelegate::isPanelPopup(const QWindow *window) const
{
    if (!window || window->type() != Qt::Popup || !m_panel)
        return false;
    for (const QWindow *parent = window->transientParent(); parent; parent = parent->transientParent()) {
        if (parent == m_panel->windowHandle())
            return true;
    }
    // A menu made without a transient parent belongs to the panel through its owning widget.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *popup : windows) {
        if (popup->windowHandle() != window)
            continue;
        if (qobject_cast<const LarkPopoverWindow *>(popup))
            return true;
        const QWidget *owner = popup->parentWidget();
        return owner && owner->window() == m_panel.get();
    }
    return false;
}

void AppDelegate::panelFocusChanged(QWindow *focusWindow)
{
    // A popup of ours that had the keyboard closed, or the panel's layer surface asks for the
    // keyboard back after one did: the compositor may leave the keyboard with no window at all
    // meanwhile (KWin, which gives it back on the next key), which is no other application
    // taking it. Nothing changes then: the panel's focused widget keeps the keys to come. The
    // popup is told apart while it is alive: its window is often gone by the time the focus
    // leaves it.
    const bool popupClosed = !focusWindow
                          && (m_panelPopupHadFocus
                              || (m_panel
                                  && LayerShellWindow::isTakingKeyboardBack(m_panel->windowHandle())));
    m_panelPopupHadFocus = isPanelPopup(focusWindow);
    if (popupClosed)
        return;
    const bool isKey = m_panel && focusWindow && focusWindow == m_panel->windowHandle();
    if (isKey == m_panelIsKey)
        return;
    m_panelIsKey = isKey;
    if (isKey) {
        if (m_controller)
            m_controller->keyboardArrived();
        if (!m_state->tabs().activeSession())
            return;
        m_state->panel().setIsWindowActive(true);
        // The notes tab keeps its own editor focused; an open sheet keeps the keyboard.
        if (!m_state->tabs().notesTabActive())
            focusActiveTerminal();
        else if (LarkSheet *sheet = openSheet())
            sheet->bringForward();
        return;
    }
    m_state->panel().setIsWindowActive(false);
    // A menu or popover of the panel takes the keys while it is open; the panel's focused widget
    // gets them again after it.
    if (m_hostingView && !m_panelPopupHadFocus)
        m_hostingView->setFocus(Qt::OtherFocusReason);
    // No window of ours has the keyboard: another application's took it, unless a popover or
    // menu of ours is open (some compositors keep the keyboard on none while one is). Looked at
    // once the focus has settled.
    if (!focusWindow) {
        post(0, [this] {
            if (m_controller && !QGuiApplication::focusWindow() && !QApplication::activePopupWidget())
                m_controller->keyboardTakenElsewhere();
        });
    }
}

QTimer *AppDelegate::startRepeatingTimer(int intervalMs, void (AppDelegate::*tick)())
{
    // Qt timers also fire while a menu is open or a modal alert runs its own loop.
    auto *timer = new QTimer(this);
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, tick);
    timer->start();
    return timer;
}

void AppDelegate::startUpdatePolling()
{
    m_updatePollTimer = startRepeatingTimer(updatePollIntervalMs, &AppDelegate::checkForUpdates);
}

void AppDelegate::checkForUpdates()
{
    // The check throttles itself, so a tick soon after the launch's check asks nothing.
    m_state->checkForUpdates();
}

void AppDelegate::togglePanel()
{
    if (!m_controller)
        return;
    if (m_state->panel().isExpanded())
        m_controller->collapse();
    else
        showPanel();
}

void AppDelegate::togglePinFromMenu()
{
    if (m_controller)
        m_controller->togglePinFromMenu();
}

void AppDelegate::showPanel()
{
    if (m_controller)
        m_controller->showFromKeyboard();
}

void AppDelegate::showPanelWhenLaunched()
{
    // Before the splash has ended the panel is not out yet; after it, it opens at once.
    if (m_launched && !m_splash)
        showPanel();
    else
        m_showPanelWhenLaunched = true;
}

void AppDelegate::quitApp()
{
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated || !m_launched)
        return;
    m_terminated = true;

    if (m_monitor) {
        disconnect(m_state, nullptr, m_monitor, nullptr);
        m_monitor->setEnabled(false);
        m_monitor->disconnect();
    }
    if (m_moveObserverInstalled && m_panel)
        disconnect(m_panel.get(), &WendlarkPanel::onMoved, m_controller, nullptr);
    m_moveObserverInstalled = false;
    if (m_keyMonitorInstalled)
        qApp->removeEventFilter(this);
    m_keyMonitorInstalled = false;
    if (m_globalHotkeyMonitor) {
        m_globalHotkeyMonitor->disconnect(this);
        m_globalHotkeyMonitor->release();
    }
    if (m_globalKeyMonitor) {
        m_globalKeyMonitor->setEnabled(false);
        m_globalKeyMonitor->disconnect(this);
    }
    for (const QMetaObject::Connection &observer : std::as_const(m_keyObservers))
        disconnect(observer);
    for (const QMetaObject::Connection &observer : std::as_const(m_stateObservers))
        disconnect(observer);
    if (m_controller)
        m_controller->stopObservingState();
    if (m_updatePollTimer)
        m_updatePollTimer->stop();

    m_state->saveSettings();
    m_state->tabs().saveSessionSnapshots();
    m_state->phoneAccess().stopRemoteServer();
    m_state->phoneAccess().stopRelayClient();
    for (TerminalSession *session : m_state->tabs().sessions())
        session->disconnectFromDaemon();
    // Written last, after everything above stored what it had; a failure keeps the notes aside.
    m_state->preferences().writeNow();
}

} // namespace wendlark
