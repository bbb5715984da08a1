#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "PlainShell.h"
#include "StateFixture.h"
#include "terminal/TerminalEngine.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

// The phone's page in headless Chromium, served by the central state's own server with a real tab
// on the real daemon: what is typed on the page runs in the tab and comes back drawn on the page,
// a page back from a dropped connection draws what the tab printed meanwhile, and a page opened
// with a wrong token says that its address is wrong; a phone narrower than the tab shows the lines
// typed at the tab on the desktop as the shell drew them.
class tst_MobilePageApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageDrivesARealTab();
    void narrowPageShowsDesktopLinesWholeAndOnce();
};

void tst_MobilePageApp::initTestCase()
{
    usePlainShell();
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
    state->phoneAccess().setPhoneOnNetwork(true);
    const auto port = state->phoneAccess().startRemoteServer();
    const auto address = state->phoneAccess().remoteServerURL();
    QVERIFY(port && address);
    state->tabs().activeSession()->startProcessIfNeeded();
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

// A page of about 40 columns watching a tab of 80: a prompt, a short command and one longer than
// the phone is wide, typed at the tab as the desktop types, each show as one whole row.
void tst_MobilePageApp::narrowPageShowsDesktopLinesWholeAndOnce()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    // Outlives the tab, which reports into it.
    QByteArray printed;
    StateFixture f;
    f.socketPath = f.dir.file(QStringLiteral("d.sock"));
    DaemonProcess daemon;
    QVERIFY(daemon.start(f.socketPath));
    auto state = f.make();
    state->phoneAccess().setPhoneOnNetwork(true);
    QVERIFY(state->phoneAccess().startRemoteServer());
    const auto address = state->phoneAccess().remoteServerURL();
    QVERIFY(address);
    TerminalSession *tab = state->tabs().activeSession();
    // As the tab's view sizes it on the desktop; the panel shows it, so the phone leaves its size.
    state->expand();
    tab->engine().resize(80, 24);
    connect(tab, &TerminalSession::onOutput, tab, [&](const QByteArray &chunk) { printed += chunk; });
    tab->startProcessIfNeeded();
    QVERIFY(serveUntil([&] { return printed.contains("$ "); }));
    QUrl url(*address);
    url.setHost(QStringLiteral("127.0.0.1"));

    // The long line nearly fills the tab: wider than the phone even at the smallest font.
    const QString tail(60, u'w');
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(node, {QStringLiteral(PAGE_NARROW_SCRIPT), url.toString(), QStringLiteral(NODE_MODULES_DIR), tail});
    QVERIFY(browser.waitForStarted());
    QByteArray out;
    const auto finished = [&] {
        out += browser.readAll();
        return browser.state() == QProcess::NotRunning;
    };
    QVERIFY(serveUntil([&] { return finished() || out.contains("page ready\n"); }, 90000));
    if (browser.state() == QProcess::Running) {
        // One command at a time, each after the shell's answer, so no typed line waits in the
        // terminal while another is echoed.
        tab->send(QStringLiteral("echo short$((1+1))\r"));
        QVERIFY(serveUntil([&] { return printed.contains("short2\r\n$ "); }));
        tab->send(QStringLiteral("echo wide$((6*7))%1\r").arg(tail));
    }
    QVERIFY(serveUntil(finished, 90000));
    if (browser.exitCode() == 77)
        QSKIP(out.trimmed().constData());
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0, out.constData());
    QVERIFY2(out.contains("whole and once\n"), out.constData());
}

QTEST_MAIN(tst_MobilePageApp)
#include "tst_MobilePageApp.moc"
