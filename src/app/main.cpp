#include "base/DescriptorLimit.h"
#include "services/AppVersion.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "shell/LaunchOverrides.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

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
        break;
    }

    // Before anything opens a descriptor: the phone servers' caps, not the usual soft limit of
    // 1024, decide how many connections a flood can hold, and the panel still gets its own.
    wendlark::DescriptorLimit::raiseToHard();

    QApplication application(argc, argv);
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
    switch (instance.claim()) {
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
    QTimer::singleShot(0, &delegate, &wendlark::AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
