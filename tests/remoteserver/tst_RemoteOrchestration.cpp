#include "access/PhoneAccess.h"
#include "models/TerminalSession.h"
#include "NodeScript.h"
#include "Phone.h"
#include "PhoneServer.h"
#include "PlainShell.h"
#include "remote/RemoteServer.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionListPayload.h"
#include "remote/TerminalResizePayload.h"
#include "services/SettingsFile.h"
#include "StateFixture.h"
#include "TestWaits.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Output as the daemon's arrives at a tab: announced to the hooks, then taken by the tab's terminal.
void arrive(TerminalSession *tab, const QByteArray &bytes)
{
    emit tab->onOutput(bytes);
    tab->engine().feed(bytes);
}

} // namespace

// The central state running the phone's server against real tabs on the real daemon, driven by
// real WebSocket clients: Qt's, and the `ws` package run by Node.
class tst_RemoteOrchestration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void phoneTypesAndSeesTheEchoAsOutputAndScreen();
    void phoneScreenTakesTheColoursOfTheAppearance();
    void nodeClientDrivesATab();
    void inputReachesOnlyWhatItMay_data();
    void inputReachesOnlyWhatItMay();
    void phoneCreatesBeyondTheTabCap();
    void switchTakesOnlyExistingTabs_data();
    void switchTakesOnlyExistingTabs();
    void sessionListFollowsTheTabs();
    void aPhoneFindsTheSameTabsAfterARestart();
    void resizeWithinBoundsSendsEachTabsScreen_data();
    void resizeWithinBoundsSendsEachTabsScreen();
    void eachScreenShowsItsOwnTabAndGoesWithIt();
    void phoneSeesTheTabsRowsWhateverSizeItReports_data();
    void phoneSeesTheTabsRowsWhateverSizeItReports();
    void screensAreCoalescedAndTheLastOneAlwaysGoes();
    void keyAfterAQuietSpellIsNotHeldButAFloodIs();
    void phoneBackFromSleepGetsItsTabsScreenBeforeNewOutput();
    void noScreenWorkWithoutAPhone();
    void serverStartsOnceAndStops();
    void addressCarriesTheToken();
    void tokenIsStableAndTheSettingsFilePrivate();

private:
    // A state whose tabs run /bin/sh in the test's own daemon, its server started.
    struct Rig : PhoneServerRig {
        QUrl url = address.value_or(QUrl());
        bool ok = address.has_value();

        TerminalSession *started(TerminalSession *session)
        {
            session->startProcessIfNeeded();
            return session;
        }
    };

    // Everything a tab has printed, collected from its own output.
    struct Transcript {
        QByteArray bytes;
        explicit Transcript(TerminalSession *session)
        {
            QObject::connect(session, &TerminalSession::onOutput, session,
                             [this](const QByteArray &chunk) { bytes += chunk; });
        }
        bool waitFor(const QByteArray &needle)
        {
            return serveUntil([&] { return bytes.contains(needle); });
        }
    };

    static QByteArray resize(int cols, int rows) { return TerminalResizePayload{cols, rows}.encode(); }
};

void tst_RemoteOrchestration::initTestCase()
{
    usePlainShell();
}

void tst_RemoteOrchestration::phoneTypesAndSeesTheEchoAsOutputAndScreen()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *tab = rig.started(rig.state->tabs().activeSession());
    // The panel shows the tab, so the phone's size leaves the tab's alone.
    rig.state->expand();
    Phone phone;
    QVERIFY(phone.open(rig.url));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    phone.send(EventType::TerminalResize, resize(60, 20));
    // Typed until the shell is there to read it; the product's own answer shows that it was.
    QVERIFY(serveUntil([&] {
        phone.send(EventType::TerminalInput, "echo phone$((6*7))\r");
        return phone.waitFor(
            [](const SessionEvent &e) {
            return e.type() == EventType::TerminalScreen && Phone::screenText(e).contains("phone42");
            },
            1000);
    }));
    QVERIFY(phone.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.sessionID() == tab->idText()
            && e.payload().contains("phone42");
    }));
    QVERIFY(tab->hasTyped());
    const auto screen = std::find_if(phone.events.cbegin(), phone.events.cend(),
                                     [](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen && Phone::screenText(e).contains("phone42");
    });
    QCOMPARE(screen->sessionID(), std::optional<QString>(tab->idText()));
    // The tab's own width, not the phone's: the shell formatted the line for it.
    QCOMPARE(TerminalScreenPayload::decode(screen->payload())->cols, tab->engine().columns());
}

// White text printed in the light appearance reaches the phone's screen as the tab draws it,
// black, and comes back white when the dark appearance returns, without new output.
void tst_RemoteOrchestration::phoneScreenTakesTheColoursOfTheAppearance()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.state->preferences().setAppearance(Appearance::light);
    TerminalSession *tab = rig.started(rig.state->tabs().activeSession());
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::TerminalResize, resize(60, 20));
    // The text colour of the first cell of "white42" in a screen, if the screen shows it.
    const auto whiteCellColour = [&](const SessionEvent &e) -> std::optional<std::optional<uint8_t>> {
        if (e.type() != EventType::TerminalScreen || e.sessionID() != tab->idText())
            return std::nullopt;
        const auto screen = TerminalScreenPayload::decode(e.payload());
        for (const ScreenLine &line : screen ? screen->lines : QList<ScreenLine>{}) {
            const qsizetype column = line.text.indexOf(QStringLiteral("white42"));
            if (column < 0)
                continue;
            qint64 offset = 0;
            for (const ScreenSpan &span : line.spans) {
                if (column < offset + span.len())
                    return span.fg();
                offset += span.len();
            }
        }
        return std::nullopt;
    };
    const auto screenWithWhite = [&](std::optional<uint8_t> fg) {
        return [&whiteCellColour, fg](const SessionEvent &e) {
            return whiteCellColour(e) == std::optional(fg);
        };
    };
    QVERIFY(serveUntil([&] {
        phone.send(EventType::TerminalInput, "printf '\\033[37mwhite%s\\033[0m\\n' 42\r");
        return phone.waitFor([&](const SessionEvent &e) { return whiteCellColour(e).has_value(); },
                             1000);
    }));
    QVERIFY(phone.waitFor(screenWithWhite(std::nullopt))); // the light palette's own text colour
    QVERIFY(!phone.waitFor(screenWithWhite(uint8_t(7)), 0));

    rig.state->preferences().setAppearance(Appearance::dark);
    QVERIFY(phone.waitFor(screenWithWhite(uint8_t(7))));
}

void tst_RemoteOrchestration::nodeClientDrivesATab()
{
    if (NodeScript::program().isEmpty() || !NodeScript::hasModule(QStringLiteral("ws")))
        QSKIP("Node or its ws package is missing; scripts/install-deps installs ws when it can");
    Rig rig;
    QVERIFY(rig.ok);
    rig.started(rig.state->tabs().activeSession());
    NodeScript client;
    QVERIFY(client.start(QStringLiteral(WS_CLIENT_SCRIPT),
                         {rig.url.toString(), QString::number(rig.state->phoneAccess().remotePort())}));
    QVERIFY(serveUntil([&] { return !client.isRunning(); }, 30000));
    const QString out = client.output();
    QVERIFY2(client.succeeded(), qPrintable(out));
    QVERIFY2(out.contains(u"refused 403"), qPrintable(out));
    QVERIFY2(out.contains(u"screen echo"), qPrintable(out));
}

void tst_RemoteOrchestration::inputReachesOnlyWhatItMay_data()
{
    QTest::addColumn<QString>("target"); // "active", "named", "lower", "other", "words", "unknown"
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("startTab");
    QTest::addColumn<bool>("reaches");
    QTest::newRow("active tab") << "active" << QByteArray("echo in$((1+1))\r") << true << true;
    QTest::newRow("named tab") << "named" << QByteArray("echo in$((1+1))\r") << true << true;
    QTest::newRow("named in lower case") << "lower" << QByteArray("echo in$((1+1))\r") << true << true;
    QTest::newRow("multi-byte text")
        << "named" << QByteArray("echo \xc3\xa9in$((1+1))\r") << true << true;
    QTest::newRow("invalid byte inside")
        << "named" << QByteArray("echo in$((1+1))\xff\r") << true << false;
    QTest::newRow("overlong encoding")
        << "named" << QByteArray("echo \xc0\xafin$((1+1))\r") << true << false;
    QTest::newRow("cut sequence at the end")
        << "named" << QByteArray("echo in$((1+1))\r\xe2\x82") << true << false;
    // Started with the tab, nothing having shown it.
    QTest::newRow("tab never shown") << "named" << QByteArray("echo in$((1+1))\r") << false << true;
    QTest::newRow("id that is no UUID") << "words" << QByteArray("echo in$((1+1))\r") << true << false;
    QTest::newRow("id of no tab") << "unknown" << QByteArray("echo in$((1+1))\r") << true << false;
}

void tst_RemoteOrchestration::inputReachesOnlyWhatItMay()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, input);
    QFETCH(bool, startTab);
    QFETCH(bool, reaches);
    Rig rig;
    QVERIFY(rig.ok);
    // The tab the input means, beside the active one (created after it, so it is not active).
    TerminalSession *active = rig.started(rig.state->tabs().activeSession());
    TerminalSession *tab = rig.state->tabs().createSession();
    rig.state->tabs().switchToSession(active->id());
    if (startTab)
        rig.started(tab);
    TerminalSession *meant = target == u"active" ? active : tab;
    Transcript transcript(meant);
    Phone phone;
    QVERIFY(phone.open(rig.url));

    std::optional<QString> id;
    if (target == u"named" || target == u"unknown" || target == u"words")
        id = target == u"named" ? tab->idText()
           : target == u"words" ? QStringLiteral("not-a-tab")
                                : QUuid::createUuid().toString(QUuid::WithoutBraces);
    else if (target == u"lower")
        id = tab->idText().toLower();
    // Until the shell is there to read it, a line may be lost; its prompt shows that it is.
    if (startTab || reaches)
        QVERIFY(transcript.waitFor("$ "));
    phone.send(EventType::TerminalInput, input, id);
    QVERIFY(phone.roundTrip());
    if (reaches) {
        QVERIFY(transcript.waitFor("in2"));
        QVERIFY(meant->hasTyped());
        return;
    }
    // The marker: a line typed into the same tab afterwards comes back, the dropped one did not.
    if (!startTab) {
        QVERIFY(!tab->hasTyped());
        rig.started(tab);
        QVERIFY(transcript.waitFor("$ "));
    }
    phone.send(EventType::TerminalInput, "echo mark$((3+4))\r", tab->idText());
    QVERIFY(transcript.waitFor("mark7"));
    QVERIFY2(!transcript.bytes.contains("in2"), transcript.bytes.constData());
}

void tst_RemoteOrchestration::phoneCreatesBeyondTheTabCap()
{
    Rig rig;
    QVERIFY(rig.ok);
    while (rig.state->tabs().sessions().size() < TabList::maxTabs)
        rig.state->tabs().createSession();
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::CreateSession);
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionCreated; }));
    QCOMPARE(rig.state->tabs().sessions().size(), TabList::maxTabs + 1);
    TerminalSession *created = rig.state->tabs().sessions().last();
    QCOMPARE(rig.state->tabs().activeSession(), created);
    QVERIFY(created->processStarted());
    const SessionEvent answer = *std::find_if(phone.events.cbegin(), phone.events.cend(),
                                              [](const SessionEvent &e) {
        return e.type() == EventType::SessionCreated;
    });
    QCOMPARE(SessionCreatedPayload::decode(answer.payload()),
             std::optional(SessionCreatedPayload{created->idText(), created->title()}));
}

void tst_RemoteOrchestration::switchTakesOnlyExistingTabs_data()
{
    QTest::addColumn<QString>("which"); // "first", "first lower", "words", "unknown"
    QTest::addColumn<bool>("switches");
    QTest::newRow("tab's id") << "first" << true;
    QTest::newRow("tab's id in lower case") << "first lower" << true;
    QTest::newRow("text that is no UUID") << "words" << false;
    QTest::newRow("UUID of no tab") << "unknown" << false;
}

void tst_RemoteOrchestration::switchTakesOnlyExistingTabs()
{
    QFETCH(QString, which);
    QFETCH(bool, switches);
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *first = rig.state->tabs().activeSession();
    TerminalSession *second = rig.state->tabs().createSession();
    rig.state->tabs().openNotesTab();
    const QString id = which == u"first"       ? first->idText()
                     : which == u"first lower" ? first->idText().toLower()
                     : which == u"words"       ? QStringLiteral("tab one")
                                               : QUuid::createUuid().toString(QUuid::WithoutBraces);
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::SwitchSession, {}, id);
    QVERIFY(phone.roundTrip());
    QCOMPARE(rig.state->tabs().activeSession(), switches ? first : second);
    QCOMPARE(rig.state->tabs().notesTabActive(), !switches);
    QCOMPARE(phone.count(EventType::SessionSwitched), 1);
}

void tst_RemoteOrchestration::sessionListFollowsTheTabs()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *first = rig.state->tabs().activeSession();
    TerminalSession *second = rig.state->tabs().createSession();
    second->setTitle(QStringLiteral("<b>build</b>"));
    second->terminate();
    rig.state->tabs().switchToSession(first->id());
    Phone phone;
    QVERIFY(phone.open(rig.url));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    const auto list = SessionListPayload::decode(phone.events.first().payload());
    QVERIFY(list);
    // Each with its status as the phone names it: the first never typed in, the second ended.
    const QList<SessionInfo> expected{
        {first->idText(), first->title(), true, QStringLiteral("idle")},
        {second->idText(), QStringLiteral("<b>build</b>"), false, QStringLiteral("ended")}};
    QCOMPARE(list->sessions, expected);
}

// The application starts again over the same daemon and settings: a phone finds the same tabs
// under the same ids, one entry each, and what it types into an id it kept reaches that tab.
void tst_RemoteOrchestration::aPhoneFindsTheSameTabsAfterARestart()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.started(rig.state->tabs().activeSession());
    rig.started(rig.state->tabs().createSession());
    const auto listed = [](const QUrl &url) {
        Phone phone;
        QStringList ids;
        if (!phone.open(url)
            || !phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }))
            return ids;
        for (const SessionInfo &info : SessionListPayload::decode(phone.events.first().payload())
                                           .value_or(SessionListPayload{})
                                           .sessions)
            ids << info.id;
        return ids;
    };
    const QStringList before = listed(rig.url);
    QCOMPARE(before.size(), 2);
    for (TerminalSession *tab : rig.state->tabs().sessions())
        QTRY_VERIFY_WITH_TIMEOUT(tab->processStarted(), waitMs);

    // What the application does at termination, then a new start.
    rig.state->tabs().saveSessionSnapshots();
    for (TerminalSession *tab : rig.state->tabs().sessions())
        tab->disconnectFromDaemon();
    rig.state.reset();
    rig.state = rig.f.make();
    const std::optional<QUrl> url = startPhoneServer(rig.state->phoneAccess());
    QVERIFY(url);
    QCOMPARE(listed(*url), before);

    TerminalSession *kept = rig.state->tabs().session(QUuid::fromString(before.at(1)));
    QVERIFY(kept);
    Transcript transcript(kept);
    rig.started(kept);
    QTRY_VERIFY_WITH_TIMEOUT(kept->processStarted(), waitMs);
    Phone phone;
    QVERIFY(phone.open(*url));
    phone.send(EventType::TerminalInput, "echo kept$((6*7))\r", before.at(1));
    QVERIFY(transcript.waitFor("kept42"));
}

void tst_RemoteOrchestration::resizeWithinBoundsSendsEachTabsScreen_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("screens");
    QTest::newRow("usual phone") << resize(45, 30) << true;
    QTest::newRow("smallest") << resize(1, 1) << true;
    QTest::newRow("largest") << resize(PhoneAccess::maxRemoteColumns, PhoneAccess::maxRemoteRows)
                             << true;
    QTest::newRow("no columns") << resize(0, 30) << false;
    QTest::newRow("negative rows") << resize(45, -1) << false;
    QTest::newRow("too wide") << resize(PhoneAccess::maxRemoteColumns + 1, 30) << false;
    QTest::newRow("too tall") << resize(45, PhoneAccess::maxRemoteRows + 1) << false;
    QTest::newRow("huge") << resize(1 << 30, 1 << 30) << false;
    QTest::newRow("fraction") << QByteArray("{\"cols\":80.5,\"rows\":24}") << false;
    QTest::newRow("rows missing") << QByteArray("{\"cols\":80}") << false;
    QTest::newRow("not JSON") << QByteArray("80x24") << false;
}

void tst_RemoteOrchestration::resizeWithinBoundsSendsEachTabsScreen()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, screens);
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *second = rig.state->tabs().createSession();
    // The shown tab's shell is quiet before the phone comes, so every screen after the size
    // report was made by it.
    Transcript transcript(second);
    QVERIFY(transcript.waitFor("$ "));
    Phone phone;
    QVERIFY(phone.open(rig.url));
    // What the phone got on connecting (the shown tab's screen at the tab's own size) is not
    // what the size report made.
    QVERIFY(phone.roundTrip());
    phone.events.clear();
    phone.send(EventType::TerminalResize, payload);
    QVERIFY(phone.roundTrip());
    // A phone that reports its size gets each tab's screen, at the tab's own size.
    if (screens) {
        for (TerminalSession *tab : rig.state->tabs().sessions()) {
            QVERIFY(phone.waitFor([&](const SessionEvent &e) {
                return e.type() == EventType::TerminalScreen && e.sessionID() == tab->idText();
            }));
        }
        QCOMPARE(rig.state->tabs().sessions().last(), second);
        for (const SessionEvent &e : std::as_const(phone.events)) {
            if (e.type() != EventType::TerminalScreen)
                continue;
            const auto screen = TerminalScreenPayload::decode(e.payload());
            const TerminalSession *tab = rig.state->tabs().session(QUuid::fromString(*e.sessionID()));
            QVERIFY(tab);
            QCOMPARE(screen->cols, tab->engine().columns());
            QCOMPARE(screen->rows, tab->engine().rows());
        }
    } else {
        QCOMPARE(phone.count(EventType::TerminalScreen), 0);
    }
}

void tst_RemoteOrchestration::eachScreenShowsItsOwnTabAndGoesWithIt()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *a = rig.state->tabs().activeSession();
    TerminalSession *b = rig.state->tabs().createSession();
    // Output before any phone: each screen shows its own tab's output only.
    arrive(a, "alpha line\r\n");
    arrive(b, "beta line\r\n");
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::TerminalResize, resize(30, 5));
    QVERIFY(phone.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen && e.sessionID() == b->idText();
    }));
    for (const SessionEvent &e : std::as_const(phone.events)) {
        if (e.type() != EventType::TerminalScreen)
            continue;
        const QString text = Phone::screenText(e);
        QCOMPARE(text.contains(u"alpha"), e.sessionID() == a->idText());
        QCOMPARE(text.contains(u"beta"), e.sessionID() == b->idText());
    }
    // The closed tab's screens went with it: its late output makes no screen, while the open
    // tab's output (the marker) still does.
    rig.state->tabs().closeSession(b->id());
    const auto screensOf = [&](TerminalSession *tab) {
        return std::count_if(phone.events.cbegin(), phone.events.cend(), [&](const SessionEvent &e) {
            return e.type() == EventType::TerminalScreen && e.sessionID() == tab->idText();
        });
    };
    const qsizetype closedScreens = screensOf(b);
    arrive(b, "late beta\r\n");
    arrive(a, "marker\r\n");
    QVERIFY(phone.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen && e.sessionID() == a->idText()
            && Phone::screenText(e).contains(u"marker");
    }));
    QCOMPARE(screensOf(b), closedScreens);
}

void tst_RemoteOrchestration::phoneSeesTheTabsRowsWhateverSizeItReports_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("narrower than the tab") << 40 << 20;
    QTest::newRow("wider than the tab") << 120 << 50;
    QTest::newRow("one cell") << 1 << 1;
}

// Lines typed at the tab, longer than the phone is wide, reach the phone as the tab's own rows;
// when the tab takes a new size, so does the phone's screen.
void tst_RemoteOrchestration::phoneSeesTheTabsRowsWhateverSizeItReports()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *tab = rig.state->tabs().activeSession();
    // As the tab's view sizes it on the desktop; the panel shows it, so the phone leaves its size.
    rig.state->expand();
    tab->engine().resize(80, 24);
    Transcript transcript(tab);
    rig.started(tab);
    QVERIFY(transcript.waitFor("$ "));
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::TerminalResize, resize(cols, rows));
    QVERIFY(phone.roundTrip());

    // The tab's latest screen on the phone reads as the tab's rows, at the tab's size.
    const auto showsTheTab = [&](const QString &marker) {
        return serveUntil([&] {
            const auto last = std::find_if(phone.events.crbegin(), phone.events.crend(),
                                           [&](const SessionEvent &e) {
                return e.type() == EventType::TerminalScreen && e.sessionID() == tab->idText();
            });
            if (last == phone.events.crend() || !Phone::screenText(*last).contains(marker))
                return false;
            const auto screen = TerminalScreenPayload::decode(last->payload());
            if (screen->cols != tab->engine().columns() || screen->rows != tab->engine().rows())
                return false;
            for (int r = 0; r < screen->rows; ++r) {
                if (screen->lines[r].text.trimmed() != tab->engine().displayedRowText(r).trimmed())
                    return false;
            }
            return true;
        });
    };
    // Its output differs from the typed line, so the shell's answer is known to be there.
    const QString tail(56, u'w');
    tab->send(QStringLiteral("echo wide$((6*7))%1\r").arg(tail));
    const QString word = QStringLiteral("wide42") + tail;
    QVERIFY(transcript.waitFor(word.toUtf8()));
    QVERIFY(showsTheTab(word));

    // Narrower than the long line: the tab wraps it anew, and so does the phone's screen.
    tab->engine().resize(50, 12);
    QVERIFY(showsTheTab(QStringLiteral("wide42")));
    tab->send(QStringLiteral("echo after$((6*7))\r"));
    QVERIFY(transcript.waitFor("after42"));
    QVERIFY(showsTheTab(QStringLiteral("after42")));
}

void tst_RemoteOrchestration::screensAreCoalescedAndTheLastOneAlwaysGoes()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *tab = rig.state->tabs().activeSession();
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::TerminalResize, resize(40, 10));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::TerminalScreen; }));
    // The screen of the size report too, not only the one of the connection.
    QVERIFY(phone.roundTrip());
    const qsizetype screensBefore = phone.count(EventType::TerminalScreen);

    constexpr int chunks = 300;
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < chunks; ++i)
        arrive(tab, "line " + QByteArray::number(i) + "\r\n");
    const qint64 burstMs = burst.elapsed();
    QVERIFY(phone.waitFor([](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen
            && Phone::screenText(e).contains(QStringLiteral("line %1").arg(chunks - 1));
    }));
    QVERIFY(phone.roundTrip());
    // Every chunk of the burst, beside what the tab's own shell printed.
    QCOMPARE(std::count_if(
                 phone.events.cbegin(), phone.events.cend(),
                 [](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.payload().startsWith("line ");
                 }),
             chunks);
    // At most one screen per interval while the burst ran, and the one that follows it.
    const qsizetype screens = phone.count(EventType::TerminalScreen) - screensBefore;
    QVERIFY2(screens <= 2 + burstMs / PhoneAccess::screenIntervalMs,
             qPrintable(QStringLiteral("%1 screens in %2 ms").arg(screens).arg(burstMs)));
}

// With a flood's interval made long, a key typed after a quiet spell comes back as a screen right
// behind its echo, before the interval could have passed, also just after a flood's last screen;
// a flood's screens still wait for the interval, and the last one goes.
void tst_RemoteOrchestration::keyAfterAQuietSpellIsNotHeldButAFloodIs()
{
    Rig rig;
    QVERIFY(rig.ok);
    // Long beside a round trip on loopback, short beside the failure bound of the waits.
    constexpr int intervalMs = kPhoneWaitMs / 4;
    rig.state->phoneAccess().setScreenInterval(intervalMs);
    // The panel shows the tab, so the phone's size does not make the shell redraw.
    rig.state->expand();
    TerminalSession *tab = rig.started(rig.state->tabs().activeSession());
    Transcript transcript(tab);
    QVERIFY(transcript.waitFor("$ "));
    Phone phone;
    QVERIFY(phone.open(rig.url));
    phone.send(EventType::TerminalResize, resize(40, 10));
    QVERIFY(phone.roundTrip());
    const auto isScreen = [&](const SessionEvent &e, const QString &text) {
        return e.type() == EventType::TerminalScreen && e.sessionID() == tab->idText()
            && Phone::screenText(e).contains(text);
    };
    QVERIFY(phone.waitFor([&](const SessionEvent &e) { return isScreen(e, QStringLiteral("$")); }));

    // The shell idles, the last screen went a moment ago; the key's screen is the very next
    // event after its echo, not the pong that follows.
    const auto keyScreenFollowsItsEcho = [&](const QByteArray &key) {
        QTest::qWait(PhoneAccess::screenQuietMs);
        const qsizetype from = phone.events.size();
        phone.send(EventType::TerminalInput, key);
        const auto isEcho = [&](const SessionEvent &e) {
            return e.type() == EventType::TerminalOutput && e.sessionID() == tab->idText()
                && e.payload().contains(key);
        };
        if (!phone.waitFor(isEcho) || !phone.roundTrip())
            return false;
        const auto echo = std::find_if(phone.events.cbegin() + from, phone.events.cend(), isEcho);
        return echo + 1 != phone.events.cend() && isScreen(*(echo + 1), QString::fromLatin1(key));
    };
    QVERIFY(keyScreenFollowsItsEcho("@"));

    const qsizetype floodFrom = phone.events.size();
    const auto floodScreens = [&](const QString &text) {
        return std::count_if(phone.events.cbegin() + floodFrom, phone.events.cend(),
                             [&](const SessionEvent &e) { return isScreen(e, text); });
    };
    constexpr int chunks = 300;
    for (int i = 0; i < chunks; ++i)
        arrive(tab, "line " + QByteArray::number(i) + "\r\n");
    const QString last = QStringLiteral("line %1").arg(chunks - 1);
    // By the marker, at most the screen of the flood's first chunk; the rest waits.
    QVERIFY(phone.roundTrip());
    QCOMPARE(floodScreens(last), 0);
    QVERIFY2(floodScreens(QStringLiteral("line")) <= 1,
             qPrintable(QString::number(floodScreens(QStringLiteral("line")))));
    QVERIFY(phone.waitFor([&](const SessionEvent &e) { return isScreen(e, last); }));
    QVERIFY(phone.roundTrip());
    QCOMPARE(floodScreens(last), 1);
    QVERIFY(floodScreens(QStringLiteral("line")) <= 2);

    // The flood's last screen went just now; a key after the flood is not held by it.
    QVERIFY(keyScreenFollowsItsEcho("#"));
}

void tst_RemoteOrchestration::phoneBackFromSleepGetsItsTabsScreenBeforeNewOutput()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *other = rig.started(rig.state->tabs().activeSession());
    Transcript otherTranscript(other);
    TerminalSession *tab = rig.state->tabs().createSession();
    Transcript transcript(tab);
    QVERIFY(otherTranscript.waitFor("$ "));
    QVERIFY(transcript.waitFor("$ "));
    // Each wait takes in the prompt behind the marker too, which the shell writes apart: the
    // shells are then idle, and nothing printed later mixes into what a phone is sent.
    other->sendInput("echo other$((6*7))\r");
    QVERIFY(otherTranscript.waitFor("other42\r\n$ "));
    tab->sendInput("echo first$((6*7))\r");
    QVERIFY(transcript.waitFor("first42\r\n$ "));
    const auto screenOf = [](const SessionEvent &e, TerminalSession *t, const char *marker) {
        return e.type() == EventType::TerminalScreen && e.sessionID() == t->idText()
            && Phone::screenText(e).contains(QLatin1String(marker));
    };
    const auto colsOf = [](const SessionEvent &e) {
        return TerminalScreenPayload::decode(e.payload())->cols;
    };

    // A phone that has told no size yet sees the shown tab at the tab's own size.
    {
        Phone first;
        QVERIFY(first.open(rig.url));
        QVERIFY(first.roundTrip());
        const auto screen = std::find_if(first.events.cbegin(), first.events.cend(),
                                         [&](const SessionEvent &e) {
            return screenOf(e, tab, "first42");
        });
        QVERIFY(screen != first.events.cend());
        QCOMPARE(colsOf(*screen), tab->engine().columns());
        first.send(EventType::TerminalResize, resize(50, 12));
        QVERIFY(first.roundTrip());
        first.socket.close();
        QVERIFY(serveUntil([&] { return first.closed; }));
    }
    // Printed while the phone sleeps: it misses the output.
    tab->sendInput("echo away$((6*7))\r");
    QVERIFY(transcript.waitFor("away42\r\n$ "));

    // Back, it sends nothing but the marker's ping, as the page at the same tab and size does;
    // before the pong come the list, the replay of what was logged and the tab's screen, at the
    // tab's own size, with the output it missed. No output followed: the shells are idle.
    Phone back;
    QVERIFY(back.open(rig.url));
    QVERIFY(back.roundTrip());
    const SessionEvent list = back.events.first();
    QCOMPARE(list.type(), EventType::SessionList);
    qsizetype i = 1;
    while (i < back.events.size() && back.events.at(i).type() == EventType::TerminalOutput) {
        QVERIFY(back.events.at(i).id() < list.id());
        ++i;
    }
    QVERIFY(i < back.events.size());
    const SessionEvent &shown = back.events.at(i);
    QVERIFY2(screenOf(shown, tab, "away42"), qPrintable(Phone::screenText(shown)));
    QCOMPARE(colsOf(shown), tab->engine().columns());
    // A screen paced for the first phone (after its size report) may still go out once the
    // phone is back, to every phone then watching: the same screen again, which changes nothing
    // on the page. Any other screen of the tab is one too many.
    const QString shownText = Phone::screenText(shown);
    const int shownCols = colsOf(shown);
    const auto repeatsShown = [&](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen && e.sessionID() == tab->idText()
            && Phone::screenText(e) == shownText && colsOf(e) == shownCols;
    };
    back.events.erase(std::remove_if(back.events.begin() + i + 1, back.events.end(), repeatsShown),
                      back.events.end());
    QVERIFY(i + 1 < back.events.size());
    QCOMPARE(back.events.at(i + 1).type(), EventType::Pong);

    // A tab the phone switches to comes with its screen. Made current, it takes the size the first
    // phone reported, and that change may make a screen of its own ahead of the answer when the
    // tab's last screen is long enough ago (on a loaded machine); nothing else comes.
    back.events.clear();
    back.send(EventType::SwitchSession, {}, other->idText());
    QVERIFY(back.roundTrip());
    back.events.removeIf(repeatsShown);
    QStringList types;
    for (const SessionEvent &e : std::as_const(back.events))
        types << rawValue(e.type()) + QLatin1Char(' ') + e.sessionID().value_or(QString()).left(8);
    const QString seen = types.join(QStringLiteral(", "));
    const qsizetype switched = types.indexOf(rawValue(EventType::SessionSwitched) + QLatin1Char(' ')
                                             + other->idText().left(8));
    QVERIFY2(switched >= 0 && switched + 3 == back.events.size(), qPrintable(seen));
    for (qsizetype k = 0; k < switched; ++k)
        QVERIFY2(screenOf(back.events.at(k), other, "other42"), qPrintable(seen));
    QVERIFY2(screenOf(back.events.at(switched + 1), other, "other42"),
             qPrintable(Phone::screenText(back.events.at(switched + 1))));
}

namespace {

// Whether the server has said it let a phone go: it does so on a turn of its own, after the phone
// has seen its socket close, and until then a screen would still be taken for that phone.
bool phoneLetGo = false;
QtMessageHandler previousHandler = nullptr;

void watchForPhoneLetGo(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("WebSocket client disconnected")))
        phoneLetGo = true;
    previousHandler(type, context, message);
}

} // namespace

void tst_RemoteOrchestration::noScreenWorkWithoutAPhone()
{
    phoneLetGo = false;
    previousHandler = qInstallMessageHandler(watchForPhoneLetGo);
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *tab = rig.state->tabs().activeSession();
    // The panel shows the tab, so the phone's size does not make the shell redraw.
    rig.state->expand();
    {
        Phone first;
        QVERIFY(first.open(rig.url));
        QVERIFY(first.roundTrip());
        const qsizetype connectScreens = first.count(EventType::TerminalScreen);
        first.send(EventType::TerminalResize, resize(40, 10));
        // The size's screen, not the one the phone got on connecting.
        QVERIFY(serveUntil([&] { return first.count(EventType::TerminalScreen) > connectScreens; }));
        // The server has answered the close once the handshake is over.
        first.socket.close();
        QVERIFY(serveUntil([&] { return first.closed && phoneLetGo; }));
    }
    for (const char *chunk : {"one\r\n", "two\r\n", "three\r\n"})
        arrive(tab, chunk);

    // The next phone catches up from the log: no screen took an id while no phone was there, so
    // the three outputs follow one another. The tab's terminal took them: its screen holds them.
    Phone second;
    QVERIFY(second.open(rig.url));
    QVERIFY(second.roundTrip());
    QList<quint64> ids;
    for (const SessionEvent &e : std::as_const(second.events)) {
        if (e.type() == EventType::TerminalOutput && e.sessionID() == tab->idText()
            && QList<QByteArray>{"one\r\n", "two\r\n", "three\r\n"}.contains(e.payload()))
            ids.append(e.id());
    }
    QCOMPARE(ids.size(), 3);
    QCOMPARE(ids.at(1), ids.at(0) + 1);
    QCOMPARE(ids.at(2), ids.at(0) + 2);
    second.send(EventType::TerminalResize, resize(40, 10));
    QVERIFY(second.waitFor([](const SessionEvent &e) {
        return e.type() == EventType::TerminalScreen && Phone::screenText(e).contains(u"three");
    }));
}

void tst_RemoteOrchestration::serverStartsOnceAndStops()
{
    Rig rig;
    QVERIFY(rig.ok);
    const int port = rig.state->phoneAccess().remotePort();
    QVERIFY(port > 0);
    Phone phone;
    QVERIFY(phone.open(rig.url));
    // A second start keeps the running server: its phone stays connected and answered.
    QCOMPARE(rig.state->phoneAccess().startRemoteServer(), std::optional<int>(port));
    QVERIFY(phone.roundTrip());
    QVERIFY(!phone.closed);

    rig.state->phoneAccess().stopRemoteServer();
    QCOMPARE(rig.state->phoneAccess().remotePort(), 0);
    QVERIFY(!rig.state->phoneAccess().remoteServerURL());
    QVERIFY(serveUntil([&] { return phone.closed; }));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!probe.waitForConnected(2000));
    // Output still reaches the log with no server: the next server's phone catches up on it.
    arrive(rig.state->tabs().activeSession(), "after stop");
    const auto restarted = rig.state->phoneAccess().startRemoteServer();
    QVERIFY(restarted);
    Phone next;
    QVERIFY(next.open(QUrl(rig.url.toString().replace(QStringLiteral(":%1/").arg(port),
                                                      QStringLiteral(":%1/").arg(*restarted)))));
    QVERIFY(next.waitFor([](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.payload() == "after stop";
    }));
}

void tst_RemoteOrchestration::addressCarriesTheToken()
{
    StateFixture f;
    auto state = f.make();
    QVERIFY(!state->phoneAccess().remoteServerURL());
    state->phoneAccess().setPhoneOnNetwork(true);
    const auto port = state->phoneAccess().startRemoteServer();
    QVERIFY(port);
    const QString token = f.settings->value(QStringLiteral("Wendlark.remoteToken")).toString();
    QCOMPARE(state->phoneAccess().remoteServerURL(),
             std::optional(QStringLiteral("http://192.0.2.7:%1/?t=%2").arg(*port).arg(token)));
    f.localAddress.reset();
    QVERIFY(!state->phoneAccess().remoteServerURL());
    state->phoneAccess().stopRemoteServer();
}

void tst_RemoteOrchestration::tokenIsStableAndTheSettingsFilePrivate()
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Wendlark.ini"));
    QString token;
    for (int run = 0; run < 2; ++run) {
        StateFixture f;
        f.settings = SettingsFile::open(path);
        auto state = f.make();
        state->phoneAccess().setPhoneOnNetwork(true);
        QVERIFY(state->phoneAccess().startRemoteServer());
        const QString stored =
            QUrlQuery(QUrl(*state->phoneAccess().remoteServerURL())).queryItemValue(QStringLiteral("t"));
        // 128 bits in base64url without padding.
        QCOMPARE(stored.size(), 22);
        QCOMPARE(QByteArray::fromBase64(stored.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
        if (run == 0)
            token = stored;
        QCOMPARE(stored, token);
        state->phoneAccess().stopRemoteServer();
        f.settings->sync();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }
    // A token that is not of the product's form is kept aside and replaced.
    {
        StateFixture f;
        f.settings = SettingsFile::open(path);
        f.settings->setValue(QStringLiteral("Wendlark.remoteToken"), QStringLiteral("short"));
        auto state = f.make();
        state->phoneAccess().setPhoneOnNetwork(true);
        QVERIFY(state->phoneAccess().startRemoteServer());
        QCOMPARE(f.settings->value(QStringLiteral("Wendlark.remoteToken.unreadable")).toString(),
                 QStringLiteral("short"));
        QCOMPARE(f.settings->value(QStringLiteral("Wendlark.remoteToken")).toString().size(), 22);
    }
}

QTEST_MAIN(tst_RemoteOrchestration)
#include "tst_RemoteOrchestration.moc"
