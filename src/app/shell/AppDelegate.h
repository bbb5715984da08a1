#pragma once

#include "base/ShortcutTable.h"
#include "services/UpdateCheck.h"
#include "shell/ControlRequest.h"
#include "shell/LaunchOverrides.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QSettings;
class QSystemTrayIcon;
class QTimer;
class QKeyEvent;
#include <QWindow>

namespace wendlark {

class AnalyticsService;
class DaemonLauncher;
class GlobalHotKey;
class GlobalMouseMonitor;
class GlobalKeyMonitor;
class LarkSheet;
class LarkState;
class LaunchSplashView;
class LoginItem;
class PanelController;
class TerminalSession;
class TrackingHostingView;
class WendlarkTerminalView;
class WendlarkView;
class WendlarkPanel;

// The shell of the application: owns the one LarkState, the panel window, the splash while it
// plays, the tray item, the pointer and key monitors and the update timer. It builds them in a
// fixed order when launching finishes, turns tray choices, pointer moves, keys and focus changes
// into panel operations, and at termination tears them down and leaves the shells running in the
// daemon. Each tab keeps its own status. Main thread only; lives for the whole process.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr int updatePollIntervalMs = UpdateCheck::intervalSeconds * 1000;

    // Creates the state (which restores the settings and the sessions) in the places `overrides`
    // names.
    explicit AppDelegate(const LaunchOverrides &overrides = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Launching finished: daemon start, tray item, splash, panel, monitors, observers, timers.
    void applicationDidFinishLaunching();
    // Runs once, whatever ends the application (the menu, a shortcut, a signal).
    void applicationWillTerminate();

    // The tray menu's actions. Show/Hide, the hot key and a second start's --toggle open the
    // panel as showPanel() does.
    void togglePanel();
    void togglePinFromMenu();
    void quitApp();
    // The keyboard's entry point, for every opening that is not the pointer's (hot key, tray,
    // the command line): the panel opens at its dock's place on the monitor with the pointer (or
    // the one chosen in the settings), is not moved to the pointer and stays open for a pointer
    // outside it; an open one takes the keyboard.
    void showPanel();
    // A start asked to open the panel: it opens once the launch has brought the panel out.
    void showPanelWhenLaunched();
    // AppDelegateControl.cpp: what a start of the command line asks (of the running instance,
    // or of this one as it launches). The panel opens through the hot key's own way.
    ControlAnswer carryOut(const ControlRequest &request);

    // The keyboard's tab operations.
    void switchToNextTab();
    void switchToPreviousTab();
    // Closes an idle or dead tab at once; asks first when a program still runs in it.
    void requestCloseSession(TerminalSession *session);

    LarkState *state() const { return m_state; }
    WendlarkPanel *panel() const { return m_panel.get(); }
    PanelController *panelController() const { return m_controller; }
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    LaunchSplashView *splash() const;

protected:
    // The local key monitor: every key press sent to one of our windows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupStatusItem();
    void presentSplash();
    void createPanel();
    void installMonitors();
    void startObservingScreens();
    void startObservingState();
    void startObservingActiveSession();
    void startObservingWindowFocus();
    void startUpdatePolling();
    QTimer *startRepeatingTimer(int intervalMs, void (AppDelegate::*tick)());
    void checkForUpdates();
    void panelFocusChanged(QWindow *focusWindow);
    // A menu or popover whose window belongs to the panel's.
    bool isPanelPopup(const QWindow *window) const;
    void focusActiveTerminal();
    // The sheet open over the panel, if any.
    LarkSheet *openSheet() const;
    // The terminal view that shows the active tab; none before the panel is built.
    WendlarkTerminalView *shownTerminal() const;
    void updateGlobalKeyMonitor();
    void post(int delayMs, std::function<void()> block);

    // AppDelegateControl.cpp
    ControlAnswer openTab(const ControlRequest &request);
    ControlAnswer selectTab(const QString &tab);
    QString tabListing(bool json) const;

    // AppDelegateKeys.cpp
    // Whether keys reaching the panel are the user's for it: open, not closing, and key.
    bool panelTakesKeys() const;
    bool isInPanel(QObject *receiver) const;
    bool handleLocalKey(QWindow *window, QKeyEvent *event);
    void handleHotKey();
    void handleGlobalKey(const ShortcutTable::KeyPress &press);
    void runShortcut(const ShortcutTable::ShortcutMatch &match, ShortcutTable::KeySource source);
    ShortcutTable::KeyFocus keyFocus() const;
    void runStandardAction(const char *slot);

    // Opened and made safe here, then handed to the state's preferences store, its one writer.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<DaemonLauncher> m_ownLauncher;
    DaemonLauncher *m_launcher = nullptr;
    LarkState *m_state = nullptr;

    std::unique_ptr<WendlarkPanel> m_panel;
    TrackingHostingView *m_hostingView = nullptr;
    WendlarkView *m_rootView = nullptr;
    PanelController *m_controller = nullptr;
    QPointer<LaunchSplashView> m_splash;

    GlobalMouseMonitor *m_monitor = nullptr;
    bool m_moveObserverInstalled = false;
    bool m_keyMonitorInstalled = false;
    GlobalHotKey *m_globalHotkeyMonitor = nullptr;
    GlobalKeyMonitor *m_globalKeyMonitor = nullptr;
    QTimer *m_updatePollTimer = nullptr;
    AnalyticsService *m_analytics = nullptr;
    QSystemTrayIcon *m_statusItem = nullptr;
    std::unique_ptr<QMenu> m_statusMenu;
    QList<QMetaObject::Connection> m_keyObservers;
    QList<QMetaObject::Connection> m_stateObservers;
    bool m_panelIsKey = false;
    // The window with the keyboard was a menu or popover of the panel.
    bool m_panelPopupHadFocus = false;
    bool m_screensChangePending = false;
    bool m_launched = false;
    bool m_showPanelWhenLaunched = false;
    bool m_terminated = false;
};

} // namespace wendlark
