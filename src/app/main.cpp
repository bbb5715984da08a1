#include "services/AppVersion.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchOverrides.h"
#include "shell/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Wendlark"));
    QApplication::setApplicationName(QStringLiteral("Wendlark"));
    QApplication::setApplicationVersion(wendlark::AppVersion::current());
    QApplication::setDesktopFileName(QStringLiteral("wendlark"));
    // The panel hides and shows its one window; closing windows never ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // A daemon that went away makes writes fail with an error, never ends the application.
    std::signal(SIGPIPE, SIG_IGN);

    wendlark::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &wendlark::TerminationSignals::received, &application,
                     [] { QCoreApplication::quit(); });

    wendlark::AppDelegate delegate(wendlark::LaunchOverrides::fromEnvironment());
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &wendlark::AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &wendlark::AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
