#include "base/DescriptorLimit.h"
#include "platform/DesktopSession.h"
#include "services/AppVersion.h"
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
    case CommandLine::Action::toggle:
        break;
    }

    // The platform is chosen when the application object is made, so the session is read first.
    using wendlark::DesktopSession;
    const DesktopSession::Plan session = DesktopSession::plan(DesktopSession::Environment::of(
        QProcessEnvironment::systemEnvironment(), command.platform, command.display));
    if (!session.error.isEmpty())
        return print(stderr, QStringLiteral("wendlark: %1\n").arg(session.error), 1);
    if (session.forceX11)
        qputenv("QT_QPA_PLATFORM", DesktopSession::x11Platform);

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
    if (session.forceX11)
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
    const bool toggle = command.action == CommandLine::Action::toggle;
    switch (instance.claim(toggle ? wendlark::SingleInstance::Request::toggle
                                  : wendlark::SingleInstance::Request::show)) {
    case wendlark::SingleInstance::Claim::handedOver:
        return 0;
    case wendlark::SingleInstance::Claim::unanswered:
        return print(stderr,
                     QStringLiteral("wendlark: Wendlark runs on this display already but did "
                                    "not answer\n"),
                     1);
    case wendlark::SingleInstance::Claim::first:
        break;
    }

    wendlark::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &wendlark::TerminationSignals::received, &application,
                     [] { QCoreApplication::quit(); });

    wendlark::AppDelegate delegate(overrides);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &wendlark::AppDelegate::applicationWillTerminate);
    QObject::connect(&instance, &wendlark::SingleInstance::showRequested, &delegate,
                     &wendlark::AppDelegate::showPanel);
    QObject::connect(&instance, &wendlark::SingleInstance::toggleRequested, &delegate,
                     &wendlark::AppDelegate::togglePanel);
    // Said by the one instance that runs, once: here, and in the panel when it first opens.
    if (!session.notice.isEmpty()) {
        qCInfo(lcSession, "%s", qUtf8Printable(session.notice));
        delegate.state()->panel().setSessionNotice(session.panelNotice);
    }
    if (toggle)
        delegate.showPanelWhenLaunched();
    QTimer::singleShot(0, &delegate, &wendlark::AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
