#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "StateFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

// The phone's page in headless Chromium, served by the central state's own server with a real tab
// on the real daemon: what is typed on the page runs in the tab and comes back drawn on the page,
// a page back from a dropped connection draws what the tab printed meanwhile, and a page opened
// with a wrong token says that its address is wrong.
class tst_MobilePageApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageDrivesARealTab();
};

void tst_MobilePageApp::initTestCase()
{
    qputenv("SHELL", "/bin/sh");
    qputenv("PS1", "$ ");
    qputenv("ENV", "");
}

void tst_MobilePageApp::pageDrivesARealTab()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    StateFixture f;
    f.socketPath = f.dir.file(QStringLiteral("d.sock"));
    DaemonProcess daemon;
    QVERIFY(daemon.start(f.socketPath));
    auto state = f.make();
    const auto port = state->phoneAccess().startRemoteServer();
    const auto address = state->phoneAccess().remoteServerURL();
    QVERIFY(port && address);
    state->activeSession()->startProcessIfNeeded();
    // The address as the phone gets it, with the host the test can reach.
    QUrl url(*address);
    url.setHost(QStringLiteral("127.0.0.1"));
    QCOMPARE(url.port(), *port);

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(node, {QStringLiteral(PAGE_APP_SCRIPT), url.toString(), QStringLiteral(NODE_MODULES_DIR)});
    QVERIFY(browser.waitForStarted());
    // The server answers on this thread, so the event loop runs while the browser works.
    QVERIFY(serveUntil([&] { return browser.state() == QProcess::NotRunning; }, 90000));
    const QString out = QString::fromUtf8(browser.readAll());
    if (browser.exitCode() == 77)
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, qPrintable(out));
    for (const char *size : {"portrait", "portrait-keyboard", "landscape", "landscape-keyboard"})
        QVERIFY2(out.contains(QStringLiteral("echoed in %1\n").arg(QLatin1String(size))), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("shown after reconnect\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("wrong token told\n")), qPrintable(out));
}

QTEST_MAIN(tst_MobilePageApp)
#include "tst_MobilePageApp.moc"
