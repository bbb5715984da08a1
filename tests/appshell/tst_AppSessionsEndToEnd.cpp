// The real application under Xvfb with openbox: a tab's shell runs from the moment the tab
// exists, whether or not the panel was ever shown. A phone uses tabs the panel never showed, a
// shell whose start-up files take seconds is ready by the time the user opens the panel, and a
// phone that kept a tab's id types into that tab after the application started again, as does the
// page in Chromium that stayed open meanwhile.

#include "AppRig.h"
#include "NodeScript.h"
#include "Phone.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionListPayload.h"
#include "remote/TerminalResizePayload.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
// The first tab's shell is asked for with the tab: the daemon hears of it within this long of
// the launch.
constexpr int shellStartMs = 5000;
// What a slow shell start-up file sleeps: the panel opened after it must not wait for the shell.
constexpr int slowStartupSeconds = 3;

XServer *server = nullptr;

// The prompt is a block of one exact colour, so the screen shows from outside whether it is drawn.
const QColor promptColor(255, 0, 255);
const QString promptText = QStringLiteral(R"(\[\e[48;2;255;0;255m\]READY\[\e[0m\] )");

void screenshot(const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QVERIFY(
        QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

// Pixels of the prompt's colour inside `area` of the screen as it stands.
int promptPixels(const QRect &area)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixelColor(x, y) == promptColor;
    }
    return count;
}

// The shells' own start-up file (after the system's, which sets a prompt of its own).
bool writeStartupFile(const AppRig &rig, const QString &text)
{
    QFile rc(rig.dir.file(QStringLiteral(".bashrc")));
    return rc.open(QIODevice::WriteOnly) && rc.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class tst_AppSessionsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void aPhoneUsesTabsThePanelNeverShowed();
    void aSlowShellIsReadyWhenThePanelOpens();
    void aPhoneTypesIntoItsTabAfterTheAppStartsAgain();
    void anOpenPageTypesIntoItsTabAfterTheAppStartsAgain();

private:
    // The application's phone address on loopback, from its log and its settings.
    static QUrl phoneAddress(const AppRig &rig);
    static bool phoneTypes(Phone &phone, const QString &sessionID);
    // The application with phone access over the rig's daemon, its shells at a plain prompt, its
    // log (where the phone's port is read) named in `options`, which a start again reuses.
    static void launchWithPhoneAccess(AppRig &rig, AppProcess::Options &options);
};

QUrl tst_AppSessionsEndToEnd::phoneAddress(const AppRig &rig)
{
    const AppRig::PhonePort phone = rig.phonePort(waitMs);
    if (phone.port == 0)
        return {};
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/session?t=%2")
                    .arg(phone.port)
                    .arg(QString::fromLatin1(phone.token)));
}

void tst_AppSessionsEndToEnd::launchWithPhoneAccess(AppRig &rig, AppProcess::Options &options)
{
    QVERIFY(rig.daemonStarted());
    QVERIFY(writeStartupFile(rig, QStringLiteral("PS1='$ '\n")));
    rig.turnPhoneAccessOn();
    options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    QVERIFY(rig.app.launch(options, waitMs));
}

// The phone types into the tab and reads the answer both as output and as a screen.
bool tst_AppSessionsEndToEnd::phoneTypes(Phone &phone, const QString &sessionID)
{
    phone.send(EventType::TerminalInput, "echo phone-$((6*7))\r", sessionID);
    const auto output = [&](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.sessionID() == sessionID
            && e.payload().contains("phone-42");
    };
    const auto screen = [&](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen && e.sessionID() == sessionID
            && Phone::screenText(e).contains(QStringLiteral("phone-42"));
    };
    return phone.waitFor(output, waitMs) && phone.waitFor(screen, waitMs);
}

void tst_AppSessionsEndToEnd::aPhoneUsesTabsThePanelNeverShowed()
{
    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(rig.daemonStarted());
    QVERIFY(writeStartupFile(rig, QStringLiteral("PS1='%1'\n").arg(promptText)));
    rig.turnPhoneAccessOn();
    AppProcess::Options options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    const QString daemonLog = rig.dir.file(QStringLiteral("d.log"));
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    QVERIFY(rig.app.launch(options, waitMs));

    // Nobody goes near the pill: the first tab's shell starts all the same.
    static const QRegularExpression sessionStarted(QStringLiteral("session \"[^\"]+\" started"));
    QVERIFY2(QTest::qWaitFor([&] { return fileText(daemonLog).contains(sessionStarted); }, shellStartMs),
             qPrintable(fileText(daemonLog)));
    QVERIFY(sinceLaunch.elapsed() <= shellStartMs);

    const QUrl address = phoneAddress(rig);
    QVERIFY(address.isValid());
    Phone phone;
    QVERIFY(phone.open(address));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    QString firstTab;
    for (const SessionEvent &e : std::as_const(phone.events)) {
        if (e.type() == EventType::SessionList)
            firstTab = SessionListPayload::decode(e.payload()).value().sessions.value(0).id;
    }
    QVERIFY(!firstTab.isEmpty());
    phone.send(EventType::TerminalResize, TerminalResizePayload{60, 20}.encode());
    QVERIFY(phoneTypes(phone, firstTab));

    // A tab the phone makes runs as well.
    phone.send(EventType::CreateSession);
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionCreated; }));
    QString created;
    for (const SessionEvent &e : std::as_const(phone.events)) {
        if (e.type() == EventType::SessionCreated)
            created = SessionCreatedPayload::decode(e.payload()).value().id;
    }
    QVERIFY(!created.isEmpty() && created != firstTab);
    phone.send(EventType::TerminalResize, TerminalResizePayload{60, 20}.encode());
    QVERIFY(phoneTypes(phone, created));
    const qsizetype shellsBeforeTheHover = fileText(daemonLog).count(sessionStarted);

    // The panel, opened now, shows the phone's tab with its prompt already drawn, and starts no
    // shell of its own.
    QVERIFY(rig.app.openPanel(waitMs));
    const bool drawn = QTest::qWaitFor([&] { return promptPixels(rig.app.panelGeometry()) > 0; },
                                       waitMs);
    screenshot(QStringLiteral("sessions-panel-after-the-phone.png"));
    QVERIFY2(drawn, "no prompt drawn in the panel");
    QCOMPARE(fileText(daemonLog).count(sessionStarted), shellsBeforeTheHover);
}

void tst_AppSessionsEndToEnd::aSlowShellIsReadyWhenThePanelOpens()
{
    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(rig.daemonStarted());
    QVERIFY(writeStartupFile(
        rig, QStringLiteral("sleep %1\nPS1='%2'\n").arg(slowStartupSeconds).arg(promptText)));
    AppProcess::Options options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    QVERIFY(rig.app.launch(options, waitMs));
    // A user who opens the panel a second after the start-up file is done.
    QTest::qWait(int(std::max<qint64>(0, (slowStartupSeconds + 1) * 1000 - sinceLaunch.elapsed())));
    QVERIFY(rig.app.openPanel(waitMs));
    QElapsedTimer sinceOpening;
    sinceOpening.start();
    // The prompt is there as the panel opens: had the shell only started now, its start-up file
    // alone would keep the prompt away for slowStartupSeconds.
    QVERIFY2(QTest::qWaitFor([&] { return promptPixels(rig.app.panelGeometry()) > 0; }, waitMs),
             "no prompt drawn in the panel");
    QVERIFY2(sinceOpening.elapsed() < slowStartupSeconds * 1000,
             qPrintable(QStringLiteral("the prompt showed %1 ms after the panel opened")
                            .arg(sinceOpening.elapsed())));
    screenshot(QStringLiteral("sessions-slow-shell-ready.png"));
}

// A page keeps the id of the tab it shows while the application quits and starts again (the
// daemon keeps the shell): the id is still that tab's, and what the page types runs in it.
void tst_AppSessionsEndToEnd::aPhoneTypesIntoItsTabAfterTheAppStartsAgain()
{
    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    AppProcess::Options options;
    launchWithPhoneAccess(rig, options);
    if (QTest::currentTestFailed())
        return;
    const auto firstTabOf = [](const Phone &phone) {
        QString id;
        for (const SessionEvent &e : std::as_const(phone.events)) {
            if (e.type() == EventType::SessionList)
                id = SessionListPayload::decode(e.payload()).value().sessions.value(0).id;
        }
        return id;
    };
    QString kept;
    {
        Phone phone;
        QVERIFY(phone.open(phoneAddress(rig)));
        QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
        kept = firstTabOf(phone);
        QVERIFY(!kept.isEmpty());
        phone.send(EventType::TerminalResize, TerminalResizePayload{60, 20}.encode());
        phone.send(EventType::TerminalInput, "WL_MARK=kept-shell\r", kept);
        QVERIFY(phoneTypes(phone, kept));
    }
    QVERIFY(rig.app.terminate(waitMs));
    // The log the phone's port is read from is the new start's.
    QVERIFY(QFile::remove(options.errorOutputFile));
    QVERIFY(rig.app.launch(options, waitMs));

    Phone back;
    QVERIFY(back.open(phoneAddress(rig)));
    QVERIFY(back.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    QCOMPARE(firstTabOf(back), kept);
    back.send(EventType::TerminalResize, TerminalResizePayload{60, 20}.encode());
    // The same shell as before the restart: it still has what was set in it.
    back.send(EventType::TerminalInput, "echo \"mark=$WL_MARK\"\r", kept);
    QVERIFY(back.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.sessionID() == kept
            && e.payload().contains("mark=kept-shell");
    }));
    QVERIFY(phoneTypes(back, kept));
}

// The page stays open while the application quits and starts again: it comes back by itself on
// the kept port, on the tab it showed, and types into the same shell (see page_kept_tab.cjs).
void tst_AppSessionsEndToEnd::anOpenPageTypesIntoItsTabAfterTheAppStartsAgain()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    AppProcess::Options options;
    launchWithPhoneAccess(rig, options);
    if (QTest::currentTestFailed())
        return;
    const AppRig::PhonePort before = rig.phonePort(waitMs);
    QVERIFY(before.port != 0);

    NodeScript browser;
    QVERIFY(
        browser.start(QStringLiteral(KEPT_TAB_PAGE_SCRIPT), {QStringLiteral("http://127.0.0.1:%1/?t=%2")
                                                                 .arg(before.port)
                                                                 .arg(QString::fromLatin1(before.token)),
                                                             NodeScript::modulesDir()}));
    // A step is done when the page says so after it was asked; a failure or an end stops the wait.
    const auto step = [&](const QString &verb) {
        return browser.step(verb, 90000).contains(verb + QStringLiteral(" done\n"));
    };
    const bool marked = step(QStringLiteral("mark"));
    if (browser.skipped())
        QSKIP(qPrintable(browser.output().trimmed()));
    QVERIFY2(marked, qPrintable(browser.output()));
    QVERIFY(rig.app.terminate(waitMs));
    QVERIFY2(step(QStringLiteral("away")), qPrintable(browser.output()));
    // The log the phone's port is read from is the new start's.
    QVERIFY(QFile::remove(options.errorOutputFile));
    QVERIFY(rig.app.launch(options, waitMs));
    QCOMPARE(rig.phonePort(waitMs).port, before.port);
    QVERIFY2(step(QStringLiteral("back")), qPrintable(browser.output()));
    QVERIFY(browser.waitForEnd(30000));
    QVERIFY2(browser.succeeded(), qPrintable(browser.output()));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppSessionsEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppSessionsEndToEnd.moc"
