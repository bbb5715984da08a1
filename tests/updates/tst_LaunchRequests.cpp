/*
 * Runs the whole application launch inside a QApplication. A temporary home, a local daemon and a
 * local service answering the version and ping paths stand in for the real environment. After the
 * launch has settled, it launches and checks again and compares the request counts.
 */
#include "DaemonProcess.h"
#include "LocalService.h"
#include "services/ServiceAddress.h"
#include "shell/AppDelegate.h"
#include "state/LarkState.h"
#include "OwnLaunch.h"
#include "TestDirs.h"
#include "views/frame/LaunchSplashView.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace wendlark;

// The application's launch against a product web service of the test's own: one release check and
// one ping, and no more however often the launch or the check is asked for again.
class tst_LaunchRequests : public QObject {
    Q_OBJECT

private slots:
    void launchChecksAndPingsOnce()
    {
        test::TempDir dir;
        // A temporary home, empty history file and plain shell keep the launch away from the
        // user's own files and shell.
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("HISTFILE", "");
        qputenv("SHELL", "/bin/sh");
        qputenv("WENDLARK_REDUCE_MOTION", "1");
        test::LocalService service;
        QVERIFY(service.listen());
        service.answer(
            u"/api/version"_qs,
            {200, "{\"version\":\"0.0.1\",\"downloadUrl\":\"https://a.example/x\"}", true, false});
        service.answer(u"/api/ping"_qs, {204, {}, true, false});
        // The service address is given through the environment before launch, so both the check
        // and the ping go to the local service.
        qputenv(ServiceAddress::environmentVariable, service.base().toEncoded());

        test::DaemonProcess daemon;
        const QString socket = dir.file(u"d.sock"_qs);
        QVERIFY(daemon.start(socket, dir.file(u"d.log"_qs)));
        LaunchOverrides overrides = test::ownLaunch(dir, socket);
        auto delegate = std::make_unique<AppDelegate>(overrides);
        delegate->applicationDidFinishLaunching();

        // The launch has already started the check by the time it returns.
        QCOMPARE(delegate->state()->updateState(), UpdateState::checking());
        QTRY_COMPARE_WITH_TIMEOUT(service.requestsFor(u"/api/version"_qs).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(service.requestsFor(u"/api/ping"_qs).size(), 1, 10000);
        // 0.0.1 is older than this build, so the check ends up to date.
        QTRY_COMPARE_WITH_TIMEOUT(delegate->state()->updateState(), UpdateState::upToDate(),
                                  UpdateCheck::timeoutMs);

        // A second launch and a direct check. The marker below, sent through a separate manager,
        // proves that neither sent a new request.
        delegate->applicationDidFinishLaunching();
        delegate->state()->checkForUpdates();
        QNetworkAccessManager network;
        QVERIFY(service.waitForMarker([&](const QUrl &url) { network.get(QNetworkRequest(url)); }));
        QCOMPARE(service.requestsFor(u"/api/version"_qs).size(), 1);
        QCOMPARE(service.requestsFor(u"/api/ping"_qs).size(), 1);

        // Closes the splash, if one exists, before the delegate is destroyed.
        if (delegate->splash())
            delegate->splash()->close();
        delegate.reset();
        // Removes the address, so nothing run afterwards in this process picks it up.
        qunsetenv(ServiceAddress::environmentVariable);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Closing the splash must not end the application before qExec returns.
    app.setQuitOnLastWindowClosed(false);
    tst_LaunchRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LaunchRequests.moc"
