#include "base/DescriptorLimit.h"
#include "models/PreferencesStore.h"
#include "platform/DesktopSession.h"
#include "platform/GlobalShortcutsPortal.h"
#include "platform/PortalHotKey.h"
#include "services/AppVersion.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "shell/LaunchOverrides.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "state/LarkState.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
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
    // Remembered, so the next start does not bind an unchanged chord again.
    QObject::connect(hotKey, &wendlark::PortalHotKey::bound, &preferences, [hotKey, &preferences] {
        preferences.setPortalBoundTrigger(hotKey->boundPreferredTrigger());
    });
    QObject::connect(&preferences, &wendlark::PreferencesStore::hotKeyChanged, hotKey,
                     [hotKey, &preferences] { hotKey->bind(preferences.hotKey()); });
    hotKey->start(preferences.hotKey(), preferences.portalBoundTrigger());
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
    if (forcePlatform)
        qputenv("QT_QPA_PLATFORM", session.forcePlatform);
    // Qt reads this when it shows the first window, after the application object exists: our
    // plugin takes it out of the environment then, not this function.
    if (!session.shellIntegration.isEmpty())
        qputenv("QT_WAYLAND_SHELL_INTEGRATION", session.shellIntegration);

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
    const bool control = command.action == CommandLine::Action::control;
    // A start without a request asks the running one to show its panel.
    const wendlark::ControlRequest request = control ? command.request : wendlark::ControlRequest();
    // A listing is printed here and this start ends: with none running, one is started apart
    // from it, so the list is not held by an application that never ends.
    const bool listing = request.kind == wendlark::ControlRequest::Kind::listTabs;
    const auto launchApart = [] {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    };
    const auto claim = listing ? instance.ask(request, launchApart) : instance.claim(request);
    switch (claim) {
    case wendlark::SingleInstance::Claim::handedOver:
        if (!instance.answer().ok)
            return print(stderr, QStringLiteral("wendlark: %1\n").arg(instance.answer().error), 1);
        return print(stdout, control ? instance.answer().output : QString(), 0);
    case wendlark::SingleInstance::Claim::unanswered:
        return print(stderr,
                     QStringLiteral("wendlark: Wendlark runs on this display already but did "
                                    "not answer\n"),
                     1);
    case wendlark::SingleInstance::Claim::first: break;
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
                const bool trayHost = QSystemTrayIcon::isSystemTrayAvailable();
                qCInfo(lcSession, "%s",
                       qUtf8Printable(DesktopSession::notice(mode, portalVersion, trayHost)));
                delegate.state()->panel().setSessionNotice(
                    DesktopSession::panelNotice(mode, portalVersion, trayHost));
                if (portalVersion > 0)
                    bindThroughPortal(delegate);
            });
    }
    // This start became the instance: it carries its own request out as it launches.
    if (control) {
        const wendlark::ControlAnswer answer = delegate.carryOut(request);
        if (!answer.ok)
            print(stderr, QStringLiteral("wendlark: %1\n").arg(answer.error), 0);
    }
    QTimer::singleShot(0, &delegate, &wendlark::AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
