#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "NodeScript.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "PlainShell.h"
#include "StateFixture.h"
#include "terminal/TerminalEngine.h"

#include "relayserver/RelayServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <optional>
#include <utility>

using namespace wendlark;
using namespace wendlark::test;

// The phone's page in headless Chromium, served by the central state's own server with a real tab
// on the real daemon: what is typed on the page runs in the tab and comes back drawn on the page,
// a page back from a dropped connection draws what the tab printed meanwhile, and a page opened
// with a wrong token says that its address is wrong; a phone narrower than the tab shows the lines
// typed at the tab on the desktop as the shell drew them; a phone that is the tab's only viewer
// has the tab at its whole screen, with its keys, its history, its copy and no raw output; a tab
// that waits shows so on the page, which offers its answers and notifies, and an answer from the
// page is the user having seen it.
namespace {

// A state on a daemon of its own with the phone's server on, its first tab at its prompt, and
// the address a phone on this machine opens.
struct PhoneOnATab {
    StateFixture f;
    DaemonProcess daemon;
    std::unique_ptr<LarkState> state;
    TerminalSession *tab = nullptr;
    QByteArray printed;
    QUrl url;

    bool start()
    {
        f.socketPath = f.dir.file(QStringLiteral("d.sock"));
        if (!daemon.start(f.socketPath))
            return false;
        state = f.make();
        state->phoneAccess().setPhoneOnNetwork(true);
        const auto address = state->phoneAccess().remoteServerURL();
        if (!address)
            return false;
        tab = state->tabs().activeSession();
        QObject::connect(tab, &TerminalSession::onOutput, tab,
                         [this](const QByteArray &chunk) { printed += chunk; });
        tab->startProcessIfNeeded();
        if (!serveUntil([&] { return printed.contains("$ "); }))
            return false;
        url = QUrl(*address);
        url.setHost(QStringLiteral("127.0.0.1"));
        return true;
    }
};

} // namespace

class tst_MobilePageApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageDrivesARealTab();
    void narrowPageShowsDesktopLinesWholeAndOnce();
    void phoneAloneHasTheWholeScreenItsKeysAndHistory();
    void waitingTabIsShownNotifiedAndAnsweredFromThePhone();
    void everyPageIsKeptUpToDateAndAnswersReachTheProgram();
};

void tst_MobilePageApp::initTestCase()
{
    usePlainShell();
}

void tst_MobilePageApp::pageDrivesARealTab()
{
    if (NodeScript::program().isEmpty())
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

    NodeScript browser;
    QVERIFY(browser.start(QStringLiteral(PAGE_APP_SCRIPT), {url.toString(), NodeScript::modulesDir()}));
    // The server answers on this thread, so the event loop runs while the browser works.
    QVERIFY(serveUntil([&] { return !browser.isRunning(); }, 90000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(out));
    for (const char *size : {"portrait", "portrait-keyboard", "landscape", "landscape-keyboard"})
        QVERIFY2(out.contains(QStringLiteral("echoed in %1\n").arg(QLatin1String(size))),
                 qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("shown after reconnect\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("wrong token told\n")), qPrintable(out));
}

// A page of about 40 columns watching a tab of 80: a prompt, a short command and one longer than
// the phone is wide, typed at the tab as the desktop types, each show as one whole row.
void tst_MobilePageApp::narrowPageShowsDesktopLinesWholeAndOnce()
{
    if (NodeScript::program().isEmpty())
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
    NodeScript browser;
    QVERIFY(browser.start(QStringLiteral(PAGE_NARROW_SCRIPT),
                          {url.toString(), NodeScript::modulesDir(), tail}));
    QVERIFY(serveUntil(
        [&] { return !browser.isRunning() || browser.output().contains(u"page ready\n"); }, 90000));
    if (browser.isRunning()) {
        // One command at a time, each after the shell's answer, so no typed line waits in the
        // terminal while another is echoed.
        tab->send(QStringLiteral("echo short$((1+1))\r"));
        QVERIFY(serveUntil([&] { return printed.contains("short2\r\n$ "); }));
        tab->send(QStringLiteral("echo wide$((6*7))%1\r").arg(tail));
    }
    QVERIFY(serveUntil([&] { return !browser.isRunning(); }, 90000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(out));
    QVERIFY2(out.contains(u"whole and once\n"), qPrintable(out));
}

// The panel stays collapsed, so the phone is the tab's only viewer; the tab printed before the
// phone came, so a catch-up of raw output would have something to carry.
void tst_MobilePageApp::phoneAloneHasTheWholeScreenItsKeysAndHistory()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    PhoneOnATab rig;
    QVERIFY(rig.start());
    TerminalSession *tab = rig.tab;
    const QUrl url = rig.url;

    NodeScript browser;
    QVERIFY(
        browser.start(QStringLiteral(PAGE_SCREEN_SCRIPT), {url.toString(), NodeScript::modulesDir()}));
    QVERIFY(serveUntil([&] { return !browser.isRunning(); }, 150000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(out));
    for (const char *step : {"interrupted", "scrolled back", "copied", "screens only"})
        QVERIFY2(out.contains(QStringLiteral("%1\n").arg(QLatin1String(step))), qPrintable(out));
    // The shell's size, which the page read from the shell, is the tab's.
    QVERIFY2(out.contains(QStringLiteral("whole screen %1x%2\n")
                              .arg(tab->engine().columns())
                              .arg(tab->engine().rows())),
             qPrintable(out));
}

// The first tab's shell asks with a selection menu while the page shows a second tab: the page
// lists the first as waiting, raises a banner and a notification (see page_waiting.cjs), and its
// "1" reaches the shell, which reads it under the menu; the mark goes with the question.
void tst_MobilePageApp::waitingTabIsShownNotifiedAndAnsweredFromThePhone()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    PhoneOnATab rig;
    QVERIFY(rig.start());
    QByteArray &printed = rig.printed;
    TerminalSession *tab = rig.tab;
    const QUrl url = rig.url;

    NodeScript browser;
    QVERIFY(
        browser.start(QStringLiteral(PAGE_WAITING_SCRIPT), {url.toString(), NodeScript::modulesDir()}));
    QVERIFY(serveUntil([&] { return !browser.isRunning() || browser.output().contains(u"page ready "); },
                       90000));
    if (browser.isRunning()) {
        QVERIFY2(browser.output().contains(QStringLiteral("page ready ") + tab->idText()),
                 qPrintable(browser.output()));
        // The menu's marker comes from the shell, not from the typed line, which spells it in octal;
        // the lines before it bring it to the bottom rows, which the status rule reads.
        tab->send(QStringLiteral(
            "seq 60; printf 'Proceed with the change?\\n\\342\\235\\257 1. Yes\\n  2. No\\n'; "
            "read answer; echo \"answer=[$answer]\"\r"));
    }
    QVERIFY(serveUntil([&] { return !browser.isRunning(); }, 90000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    // What the tab printed and how it reads, to tell a page that missed a change from a tab
    // that never asked.
    const QByteArray seen = out.toUtf8() + "\ntab status " + QByteArray::number(int(tab->status()))
                          + ", printed: " + printed.right(400).toPercentEncoding(" $=[]'\"");
    QVERIFY2(browser.succeeded(), seen.constData());
    QVERIFY2(out.contains(u"answered\n"), seen.constData());
    // The line the shell reads holds the "1" and nothing else once the desktop ends it.
    tab->send(QStringLiteral("\r"));
    QVERIFY2(serveUntil([&] { return printed.contains("answer=[1]\r\n$ "); }), printed.constData());
    // The menu is still on the screen, above the shell's prompt: it asks nothing any more.
    QTRY_COMPARE_WITH_TIMEOUT(tab->effectiveStatus(), SessionStatus::idle, kPhoneWaitMs);
}

// Two local pages of different sizes and a page through a relay watch the same tab (see
// page_live.cjs): each sees what either local page types; a bare Enter and the banner's Yes reach
// the shell; while `read -s` waits the field hides what is typed; a tab opened, renamed and closed on
// the desktop appears, changes and leaves on every page; switching phone access off is told on the local
// pages, which stay away.
void tst_MobilePageApp::everyPageIsKeptUpToDateAndAnswersReachTheProgram()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    PhoneOnATab rig;
    // bash edits its command line itself (readline), as a user's shell does, unlike sh: a line
    // typed there that holds a question's mark must raise no banner. Its own start-up file in the
    // test's folder gives it the plain prompt.
    QList<std::pair<const char *, std::optional<QByteArray>>> kept;
    for (const char *name : {"SHELL", "HOME", "HISTFILE"})
        kept.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : kept) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    });
    QFile startup(rig.f.dir.file(QStringLiteral(".bashrc")));
    QVERIFY(startup.open(QIODevice::WriteOnly) && startup.write("PS1='$ '\n") > 0);
    startup.close();
    qputenv("SHELL", "/bin/bash");
    qputenv("HOME", rig.f.dir.path().toLocal8Bit());
    // A shell hung up at the end would write its history into the folder as it is removed.
    qputenv("HISTFILE", "");
    QVERIFY(rig.start());
    PhoneAccess &access = rig.state->phoneAccess();
    RelayServer relay;
    const std::optional<int> relayPort = relay.start();
    QVERIFY(relayPort);
    access.setRelayServerURL(
        QStringLiteral("ws://127.0.0.1:%1/?hostToken=%2").arg(*relayPort).arg(relay.hostToken()));
    access.setRelayEnabled(true);
    QVERIFY(serveUntil([&] { return access.relayPairingLink().has_value(); }));

    NodeScript browser;
    QVERIFY(browser.start(QStringLiteral(PAGE_LIVE_SCRIPT),
                          {rig.url.toString(), NodeScript::modulesDir(), *access.relayPairingLink()}));
    QVERIFY(serveUntil(
        [&] { return !browser.isRunning() || browser.output().contains(u"pages ready\n"); }, 90000));
    if (browser.skipped())
        QSKIP(qPrintable(browser.output().trimmed()));
    QVERIFY2(browser.isRunning(), qPrintable(browser.output()));
    // A step is done when the page says so after it was asked; a failure or an end stops the wait.
    const auto step = [&](const QString &command) {
        return browser.step(command, 90000)
            .contains(command.section(u' ', 0, 0) + QStringLiteral(" done\n"));
    };
    const auto titles = [](const QStringList &list) {
        return QStringLiteral("sees ")
             + QString::fromUtf8(
                   QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    };
    QVERIFY2(step(QStringLiteral("both")), qPrintable(browser.output()));
    QVERIFY2(step(QStringLiteral("enter")), qPrintable(browser.output()));
    QVERIFY(rig.printed.contains("got-42[]"));
    QVERIFY2(step(QStringLiteral("yes")), qPrintable(browser.output()));
    QVERIFY(rig.printed.contains("answer=[y]"));
    QVERIFY2(step(QStringLiteral("secret")), qPrintable(browser.output()));
    QVERIFY(!rig.printed.contains("hunter2"));

    const QString one = rig.tab->title();
    QVERIFY2(step(titles({one})), qPrintable(browser.output()));
    TerminalSession *made = rig.state->tabs().createSession();
    QVERIFY2(step(titles({one, made->title()})), qPrintable(browser.output()));
    made->setTitle(QStringLiteral("renamed on the desktop"));
    QVERIFY2(step(titles({one, QStringLiteral("renamed on the desktop")})),
             qPrintable(browser.output()));
    rig.state->tabs().closeSession(made->id());
    QVERIFY2(step(titles({one})), qPrintable(browser.output()));

    access.setPhoneOnNetwork(false);
    QVERIFY2(step(QStringLiteral("off")), qPrintable(browser.output()));
    QVERIFY(browser.waitForEnd(30000));
    QVERIFY2(browser.succeeded(), qPrintable(browser.output()));
}

QTEST_MAIN(tst_MobilePageApp)
#include "tst_MobilePageApp.moc"
