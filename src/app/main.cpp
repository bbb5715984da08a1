#include "base/DescriptorLimit.h"
#include "models/PreferencesStore.h"
#include "platform/DesktopSession.h"
#include "platform/GnomeShortcut.h"
#include "platform/GlobalShortcutsPortal.h"
#include "platform/KdeShortcutRegistry.h"
#include "platform/PortalHotKey.h"
#include "platform/TrayHost.h"
#include "platform/X11Window.h"
#include "services/AppVersion.h"
#include "shell/ApartLaunch.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "shell/LaunchOverrides.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "state/LarkState.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(lcSession, "com.wendlark.DesktopSession", QtInfoMsg)

int print(std::FILE *stream, const QString &text, int status)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    return status;
}

// The hot key where the desktop's shortcuts portal binds it: the user's chord as the preferred
// trigger, bound at a start only when it is not the one bound before, bound again when the user
// records another, each press toggling the panel.
void bindThroughPortal(wendlark::AppDelegate &delegate)
{
    auto *hotKey = wendlark::PortalHotKey::onSessionBus(&delegate);
    wendlark::PreferencesStore &preferences = delegate.state()->preferences();
    QObject::connect(hotKey, &wendlark::PortalHotKey::activated, &delegate,
                     &wendlark::AppDelegate::togglePanel);
    QObject::connect(hotKey, &wendlark::PortalHotKey::refused, &delegate,
                     [&delegate](const QString &reason) {
        qCWarning(lcSession, "%s", qUtf8Printable(reason));
        delegate.state()->panel().setSessionNotice(
            reason + QStringLiteral(": the hot key does not open the panel."));
    });
    // Remembered, so the next start does not bind an unchanged chord again. KDE's portal leaves
    // the key its registry holds for the shortcut: the chord just bound is set there too.
    QObject::connect(hotKey, &wendlark::PortalHotKey::bound, &preferences, [hotKey, &preferences] {
        preferences.setPortalBoundTrigger(hotKey->boundPreferredTrigger());
        if (wendlark::KdeShortcutRegistry::isKde())
            wendlark::KdeShortcutRegistry::setKey(
                QString::fromLatin1(wendlark::PortalHotKey::sessionToken),
                QString::fromLatin1(wendlark::PortalHotKey::shortcutId), preferences.hotKey());
    });
    QObject::connect(&preferences, &wendlark::PreferencesStore::hotKeyChanged, hotKey,
                     [hotKey, &preferences] { hotKey->bind(preferences.hotKey()); });
    hotKey->start(preferences.hotKey(), preferences.portalBoundTrigger());
}

// What works in this session, said once in the log and in the panel when it first opens; the
// hot key is bound through the desktop's portal where it has one.
void tellSession(wendlark::AppDelegate &delegate, wendlark::DesktopSession::Mode mode,
                 unsigned portalVersion, bool trayHost, bool panelTakesKeyboard)
{
    using wendlark::DesktopSession;
    // GNOME has notices of its own: its shortcut offer, and no tray in a stock shell.
    const bool gnome = mode == DesktopSession::Mode::xwayland && panelTakesKeyboard
                    && wendlark::GnomeShortcut::isGnome();
    qCInfo(lcSession, "%s",
           qUtf8Printable(
               gnome ? DesktopSession::gnomeNotice(portalVersion, trayHost)
                     : DesktopSession::notice(mode, portalVersion, trayHost, panelTakesKeyboard)));
    delegate.state()->panel().setSessionNotice(
        gnome ? DesktopSession::gnomePanelNotice(portalVersion, trayHost)
              : DesktopSession::panelNotice(mode, portalVersion, trayHost, panelTakesKeyboard));
    if (portalVersion > 0)
        bindThroughPortal(delegate);
}

// A request of the command line: answered by the running instance, or by one started apart for
// it, and this start ends either way, so a script that runs it always goes on.
int askForRequest(int argc, char **argv, const wendlark::CommandLine &command)
{
    using wendlark::SingleInstance;
    QCoreApplication application(argc, argv);
    SingleInstance instance(SingleInstance::socketPath(
        SingleInstance::placeOf(wendlark::LaunchOverrides::fromEnvironment())));
    wendlark::ApartLaunch launched;
    SingleInstance::Launch launch;
    // A panel that is not there is closed already.
    if (command.request.kind != wendlark::ControlRequest::Kind::hide) {
        launch.start = [&] {
            return launched.start(QCoreApplication::applicationFilePath(), command.qtArguments,
                                  instance.logPath());
        };
        launch.ended = [&] { return launched.hasEnded(); };
    }
    const auto failed = [](const QString &why) {
        return print(stderr, QStringLiteral("wendlark: %1\n").arg(why), 1);
    };
    switch (instance.ask(command.request, launch)) {
    case SingleInstance::Claim::handedOver:
        if (!instance.answer().ok)
            return failed(instance.answer().error);
        return print(stdout, instance.answer().output, 0);
    case SingleInstance::Claim::absent:
    case SingleInstance::Claim::first: return 0;
    case SingleInstance::Claim::unanswered:
        return failed(QStringLiteral("Wendlark runs on this display already but did not answer"));
    case SingleInstance::Claim::notStarted: break;
    }
    if (instance.logPath().isEmpty())
        return failed(QStringLiteral("there is no private folder for Wendlark's socket"));
    if (!launched.error().isEmpty())
        return failed(QStringLiteral("Wendlark could not be started: %1").arg(launched.error()));
    const QString seeLog = launched.logPath().isEmpty()
                             ? QString()
                             : QStringLiteral(" (its log: %1)").arg(launched.logPath());
    if (launched.hasEnded())
        return failed(QStringLiteral("Wendlark ended before it could answer%1").arg(seeLog));
    return failed(QStringLiteral("Wendlark was started but did not answer within %1 s%2")
                      .arg(SingleInstance::launchTimeoutMs / 1000)
                      .arg(seeLog));
}

} // namespace

int main(int argc, char **argv)
{
    // Read before the application object exists: that one needs a display, and answering --help
    // or --version does not.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    using wendlark::CommandLine;
    const CommandLine command = CommandLine::parse(arguments);
    switch (command.action) {
    case CommandLine::Action::help:
        return print(stdout, CommandLine::usage(), CommandLine::answeredStatus);
    case CommandLine::Action::version:
        return print(stdout, CommandLine::versionText(), CommandLine::answeredStatus);
    case CommandLine::Action::error:
        return print(stderr, command.errorText(), CommandLine::misusedStatus);
    case CommandLine::Action::run:
    case CommandLine::Action::control: break;
    }

    // The platform is chosen when the application object is made, so the session is read first.
    using wendlark::DesktopSession;
    DesktopSession::Environment environment = DesktopSession::Environment::of(
        QProcessEnvironment::systemEnvironment(), command.platform, command.display);
    environment.probe();
    const DesktopSession::Plan session = DesktopSession::plan(environment);
    if (!session.error.isEmpty())
        return print(stderr, QStringLiteral("wendlark: %1\n").arg(session.error), session.errorStatus);
    const bool forcePlatform = !session.forcePlatform.isEmpty();
    if (command.action == CommandLine::Action::control)
        return askForRequest(argc, argv, command);
    if (forcePlatform)
        qputenv("QT_QPA_PLATFORM", session.forcePlatform);
    // Qt reads this when it shows the first window, after the application object exists: our
    // plugin takes it out of the environment then, not this function.
    if (!session.shellIntegration.isEmpty())
        qputenv("QT_WAYLAND_SHELL_INTEGRATION", session.shellIntegration);
    // Qt on Wayland keeps each window's position at its output's origin, as xdg-shell places them
    // itself; our layer surfaces are where we put them, and the pointer's positions over them
    // come out right only while Qt knows that place. Read when the application object is made.
    const bool truePositions = !session.shellIntegration.isEmpty()
                            && !qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_FIXED_POSITIONS");
    if (truePositions)
        qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");

    // Before anything opens a descriptor: the phone servers' caps, not the usual soft limit of
    // 1024, decide how many connections a flood can hold, and the panel still gets its own.
    wendlark::DescriptorLimit::raiseToHard();

    // With shared-memory images every paint of a row just flushed waits for a round trip to the X
    // server, which is most of a typed key's way back to the screen; a terminal repaints small
    // strips, which cost little to send over the socket instead.
    const bool sendFramesOverSocket = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (sendFramesOverSocket)
        qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication application(argc, argv);
    // Only for this process: the tabs' shells and what they start keep the session's own choice.
    if (forcePlatform)
        qunsetenv("QT_QPA_PLATFORM");
    if (sendFramesOverSocket)
        qunsetenv("QT_XCB_NO_MITSHM");
    if (truePositions)
        qunsetenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS");
    QApplication::setOrganizationName(QStringLiteral("Wendlark"));
    QApplication::setApplicationName(QStringLiteral("Wendlark"));
    QApplication::setApplicationVersion(wendlark::AppVersion::current());
    QApplication::setDesktopFileName(QStringLiteral("com.wendlark.Wendlark"));
    // The panel hides and shows its one window; closing windows never ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // A daemon that went away makes writes fail with an error, never ends the application.
    std::signal(SIGPIPE, SIG_IGN);

    const wendlark::LaunchOverrides overrides = wendlark::LaunchOverrides::fromEnvironment();
    wendlark::SingleInstance instance(
        wendlark::SingleInstance::socketPath(wendlark::SingleInstance::placeOf(overrides)));
    // A start made apart for a request stands in for an instance that was missing: when one runs
    // after all, that one answers the request, and this start asks it for nothing it would show.
    const bool startedForRequest = qEnvironmentVariableIsSet(wendlark::ApartLaunch::markerVariable);
    qunsetenv(wendlark::ApartLaunch::markerVariable);
    wendlark::ControlRequest request;
    if (startedForRequest)
        request.kind = wendlark::ControlRequest::Kind::listTabs;
    // A start without a request asks the running one to show its panel.
    switch (instance.claim(request)) {
    case wendlark::SingleInstance::Claim::handedOver: return 0;
    case wendlark::SingleInstance::Claim::first: break;
    default:
        return print(stderr,
                     QStringLiteral("wendlark: Wendlark runs on this display already but did "
                                    "not answer\n"),
                     1);
    }

    wendlark::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &wendlark::TerminationSignals::received, &application,
                     [] { QCoreApplication::quit(); });

    wendlark::AppDelegate delegate(overrides);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &wendlark::AppDelegate::applicationWillTerminate);
    instance.setHandler(
        [&delegate](const wendlark::ControlRequest &asked) { return delegate.carryOut(asked); });
    // Said by the one instance that runs, once: here, and in the panel when it first opens.
    // A Wayland session's notice names the desktop's shortcuts portal, which answers in its time.
    if (session.mode == DesktopSession::Mode::xwayland
        || session.mode == DesktopSession::Mode::layerShell) {
        wendlark::GlobalShortcutsPortal::askVersion(
            &delegate, [&delegate, mode = session.mode](unsigned portalVersion) {
                wendlark::TrayHost::ask(&delegate, [&delegate, mode, portalVersion](bool trayHost) {
                    // Through XWayland, the compositor's X window manager decides whether the panel
                    // ever gets the keyboard.
                    if (mode == DesktopSession::Mode::xwayland) {
                        wendlark::X11Window::askManagerGivesFocus(
                            &delegate, [&delegate, mode, portalVersion, trayHost](bool keyboard) {
                                tellSession(delegate, mode, portalVersion, trayHost, keyboard);
                            });
                    } else {
                        tellSession(delegate, mode, portalVersion, trayHost, true);
                    }
                });
            });
    }
    QTimer::singleShot(0, &delegate, &wendlark::AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
