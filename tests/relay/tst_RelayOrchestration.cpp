#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "PlainShell.h"
#include "relay/CloudflaredManager.h"
#include "relayserver/ControlMessage.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"
#include "net/SealedChannel.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionInfo.h"
#include "remote/SessionListPayload.h"
#include "remote/TerminalResizePayload.h"
#include "StateFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QWebSocketServer>

#include <csignal>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// The ports the embedded relay announces in its log as it starts, as an operator reads them.
QList<int> g_relayPorts;
QtMessageHandler g_previousHandler = nullptr;

void recordRelayPorts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression started(QStringLiteral("^Relay server started on port (\\d+)$"));
    if (const auto match = started.match(message); match.hasMatch())
        g_relayPorts.append(match.captured(1).toInt());
    g_previousHandler(type, context, message);
}

} // namespace

// The central state with the relay switched on: its own relay on loopback, the stand-in tunnel
// tool, its relay client as host, and a phone (Qt's WebSocket client) that pairs by the code the
// state shows and drives real tabs on the real daemon; or a relay address of the user's own.
class tst_RelayOrchestration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void phonePairsByTheShownCodeAndDrivesATab();
    void tabsAsTheyAreAreToldToThePairedPhone();
    void userRelayReplacesTheEmbeddedOneAndTheTunnel_data();
    void userRelayReplacesTheEmbeddedOneAndTheTunnel();
    void switchingOnTwiceChangesNothingAndOffStopsAll();
    void launchFollowsTheStoredSwitch_data();
    void launchFollowsTheStoredSwitch();
    void relayStillServesWhenTheToolCannotStart();
    void aPhoneThatLeavesOrIsRefusedLeavesANewLink_data();
    void aPhoneThatLeavesOrIsRefusedLeavesANewLink();
    void anExpiredCodeGivesWayToANewLink();
    void aPhoneCannotSpeakForTheRelay();

private:
    // A state whose tabs run /bin/sh in the test's own daemon.
    struct Rig {
        StateFixture f;
        DaemonProcess daemon;
        std::unique_ptr<LarkState> state;
        bool ok = false;

        explicit Rig(const std::function<void(StateFixture &)> &before = {},
                     const RelayServerLimits &relayLimits = {})
        {
            f.socketPath = f.dir.file(QStringLiteral("d.sock"));
            if (!daemon.start(f.socketPath))
                return;
            if (before)
                before(f);
            LarkStateEnvironment environment = f.environment();
            environment.relayServerOptions.limits = relayLimits;
            state = std::make_unique<LarkState>(environment);
            ok = true;
        }
        bool waitingForCode() const
        {
            return state->phoneAccess().relayStatus().kind() == RelayStatus::Kind::waitingForCode;
        }
        // The embedded relay, at the port it announced last.
        static QUrl relayURL()
        {
            return QUrl(
                QStringLiteral("ws://127.0.0.1:%1/").arg(g_relayPorts.value(g_relayPorts.size() - 1)));
        }
    };

    // The stand-in tool's record of its launches and ends.
    QString m_record;

    // The pid of the tool's n-th launch, from its own record.
    qint64 toolPid(int launch = 0) const
    {
        const QStringList starts = recordLines().filter(QRegularExpression(QStringLiteral("^start\t")));
        return starts.value(launch).section(u'\t', 1, 1).toLongLong();
    }

    QStringList recordLines() const
    {
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // A phone that has paired through the state's own relay with the code the state shows.
    static bool pair(Rig &rig, Phone &phone)
    {
        if (!serveUntil([&] { return rig.waitingForCode(); }) || !phone.open(rig.relayURL()))
            return false;
        const RelayStatus waiting = rig.state->phoneAccess().relayStatus();
        const QString code = waiting.code();
        phone.sealWith(*SealedChannel::secretFromLink(waiting.linkSecret()));
        phone.socket.sendTextMessage(QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code));
        return serveUntil([&] {
            return phone.undecodable.contains(QString::fromUtf8(relaytext::paired.toByteArray()))
                && rig.state->phoneAccess().relayStatus() == RelayStatus::paired();
        });
    }

    static qsizetype countOf(const Phone &phone, EventType type) { return phone.count(type); }

    // The marker for work queued on the event loop before this call: it has run once this returns.
    static bool turnEventLoop()
    {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        return serveUntil([&] { return ran; });
    }
};

void tst_RelayOrchestration::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordRelayPorts);
    usePlainShell();
    qputenv("CLOUDFLARED_PATH", FAKE_TUNNEL_TOOL);
}

void tst_RelayOrchestration::init()
{
    static TempDir records;
    m_record = records.file(QStringLiteral("record-%1").arg(QTest::currentTestFunction()));
    QFile::remove(m_record);
    qputenv("FAKE_TUNNEL_RECORD", m_record.toUtf8());
    g_relayPorts.clear();
    qputenv("CLOUDFLARED_PATH", FAKE_TUNNEL_TOOL);
}

void tst_RelayOrchestration::phonePairsByTheShownCodeAndDrivesATab()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *first = rig.state->tabs().activeSession();
    first->startProcessIfNeeded();
    TerminalSession *second = rig.state->tabs().createSession();
    second->startProcessIfNeeded();
    rig.state->tabs().switchToSession(first->id());

    rig.state->phoneAccess().setRelayEnabled(true);
    QVERIFY(serveUntil([&] { return rig.waitingForCode(); }));
    QCOMPARE(rig.state->phoneAccess().relayStatus().code().size(), PairingRegistry::codeLength);
    // The tool publishes the relay's own port, and its address becomes the phone's way in.
    QCOMPARE(g_relayPorts.size(), 1);
    const int port = g_relayPorts.first();
    QVERIFY(serveUntil([&] { return !rig.state->phoneAccess().tunnelURL().isEmpty(); }));
    QCOMPARE(rig.state->phoneAccess().tunnelURL(), QStringLiteral("https://launch-1.trycloudflare.com"));
    QCOMPARE(rig.f.settings->value(QStringLiteral("Wendlark.tunnelURL")).toString(),
             rig.state->phoneAccess().tunnelURL());
    QVERIFY(recordLines().value(0).endsWith(
        QStringLiteral("\ttunnel\t--url\thttp://localhost:%1").arg(port)));

    Phone phone;
    QVERIFY(pair(rig, phone));
    // Pairing sends the tabs in order, the active one marked.
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    const auto list = SessionListPayload::decode(phone.events.first().payload());
    QVERIFY(list);
    QCOMPARE(list->sessions.size(), 2);
    QCOMPARE(list->sessions.at(0).id, first->idText());
    QVERIFY(list->sessions.at(0).isActive);
    QCOMPARE(list->sessions.at(1).id, second->idText());
    QVERIFY(!list->sessions.at(1).isActive);
    // Then the active tab's screen, before the phone sent anything.
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::TerminalScreen; }));
    QCOMPARE(phone.events.at(1).type(), EventType::TerminalScreen);
    QCOMPARE(phone.events.at(1).sessionID(), std::optional<QString>(first->idText()));

    phone.send(EventType::TerminalResize, TerminalResizePayload{50, 12}.encode());
    // Typed until the shell is there to read it; its echo comes back as output and as a screen.
    QVERIFY(serveUntil([&] {
        phone.send(EventType::TerminalInput, "echo relay$((6*7))\r");
        return phone.waitFor(
            [](const SessionEvent &e) {
            return e.type() == EventType::TerminalScreen && Phone::screenText(e).contains("relay42");
            },
            1000);
    }));
    QVERIFY(phone.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.sessionID() == first->idText()
            && e.payload().contains("relay42");
    }));
    // Input for a named tab reaches that tab only.
    phone.send(EventType::TerminalInput, "echo second$((6*7))\r", second->idText());
    QVERIFY(phone.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.sessionID() == second->idText()
            && e.payload().contains("second42");
    }));

    // The phone leaving ends the pairing; the relay stays on and waits for the next phone.
    phone.socket.close();
    QVERIFY(serveUntil([&] { return rig.waitingForCode(); }));
    QVERIFY(rig.state->phoneAccess().relayEnabled());
}

// The titles of the newest list the phone was given, in tab order.
static QStringList listedTitles(const Phone &phone)
{
    for (auto e = phone.events.crbegin(); e != phone.events.crend(); ++e) {
        if (e->type() != EventType::SessionList)
            continue;
        QStringList titles;
        const std::optional<SessionListPayload> list = SessionListPayload::decode(e->payload());
        for (const SessionInfo &info : list->sessions)
            titles.append(info.title);
        return titles;
    }
    return {};
}

// The status the phone was last told for the tab `id`.
static QString lastStatusOf(const Phone &phone, const QString &id)
{
    for (auto e = phone.events.crbegin(); e != phone.events.crend(); ++e) {
        if (e->type() == EventType::SessionState && e->sessionID() == id)
            return SessionInfo::decode(e->payload()).value_or(SessionInfo{}).status;
    }
    return {};
}

// A tab opened, renamed and closed on this machine reaches the paired phone as a whole new list
// each time; a tab the phone asks for comes as that list and the answer to the command; a tab's
// change of status reaches it as it reaches a phone on the local network.
void tst_RelayOrchestration::tabsAsTheyAreAreToldToThePairedPhone()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *first = rig.state->tabs().activeSession();
    first->startProcessIfNeeded();
    rig.state->phoneAccess().setRelayEnabled(true);
    Phone phone;
    QVERIFY(pair(rig, phone));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    const QString one = first->title();

    TerminalSession *local = rig.state->tabs().createSession();
    const QString two = local->title();
    QVERIFY(serveUntil([&] { return listedTitles(phone) == QStringList{one, two}; }));
    local->setTitle(QStringLiteral("renamed here"));
    QVERIFY(serveUntil([&] {
        return listedTitles(phone) == QStringList{one, QStringLiteral("renamed here")};
    }));
    rig.state->tabs().closeSession(local->id());
    QVERIFY(serveUntil([&] { return listedTitles(phone) == QStringList{one}; }));
    QCOMPARE(countOf(phone, EventType::SessionCreated), 0);

    phone.events.clear();
    phone.send(EventType::CreateSession);
    QVERIFY(serveUntil([&] { return countOf(phone, EventType::SessionCreated) == 1; }));
    QCOMPARE(rig.state->tabs().sessions().size(), 2);
    const TerminalSession *made = rig.state->tabs().sessions().last();
    QCOMPARE(listedTitles(phone), (QStringList{one, made->title()}));
    const auto answer = std::find_if(phone.events.cbegin(), phone.events.cend(),
                                     [](const SessionEvent &e) {
        return e.type() == EventType::SessionCreated;
    });
    QCOMPARE(SessionCreatedPayload::decode(answer->payload())->id, made->idText());

    first->sendInput("exit\r");
    QVERIFY(serveUntil([&] { return lastStatusOf(phone, first->idText()) == QLatin1String("ended"); }));
}

void tst_RelayOrchestration::userRelayReplacesTheEmbeddedOneAndTheTunnel_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("as typed") << QString() << QString();
    QTest::newRow("spaces and tabs around") << QStringLiteral(" \t ") << QStringLiteral("  \t");
}

void tst_RelayOrchestration::userRelayReplacesTheEmbeddedOneAndTheTunnel()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The user's relay, scripted: it hands out one fixed code and notes where the host came in.
    QWebSocketServer relay(QStringLiteral("user relay"), QWebSocketServer::NonSecureMode);
    QVERIFY(relay.listen(QHostAddress::LocalHost, 0));
    QList<QUrl> requested;
    QList<QWebSocket *> hosts;
    connect(&relay, &QWebSocketServer::newConnection, &relay, [&] {
        QWebSocket *host = relay.nextPendingConnection();
        requested.append(host->requestUrl());
        hosts.append(host);
        connect(host, &QWebSocket::textMessageReceived, host, [host](const QString &text) {
            if (text.toUtf8() == relaytext::registerHost)
                host->sendTextMessage(
                    QString::fromUtf8(relaytext::hostRegistered(QStringLiteral("USER23"))));
        });
    });

    Rig rig([&](StateFixture &f) {
        f.settings->setValue(QStringLiteral("Wendlark.tunnelURL"),
                             QStringLiteral("https://old.trycloudflare.com"));
    });
    QVERIFY(rig.ok);
    const QString address = QStringLiteral("ws://127.0.0.1:%1/user").arg(relay.serverPort());
    rig.state->phoneAccess().setRelayServerURL(before + address + after);
    rig.state->phoneAccess().setRelayEnabled(true);
    QVERIFY(serveUntil([&] {
        return rig.state->phoneAccess().relayStatus()
            == RelayStatus::waitingForCode(QStringLiteral("USER23"));
    }));

    QCOMPARE(requested.size(), 1);
    // Normalised (a "/" added) and without a host token: that belongs to the relay we run.
    QCOMPARE(requested.first().toString(), address + u'/');
    // No relay of our own started, and no tunnel.
    QVERIFY(g_relayPorts.isEmpty());
    QVERIFY(recordLines().isEmpty());
    // The address of an earlier run's tunnel is gone with that tunnel.
    QCOMPARE(rig.state->phoneAccess().tunnelURL(), QString());
    qDeleteAll(hosts);
}

void tst_RelayOrchestration::switchingOnTwiceChangesNothingAndOffStopsAll()
{
    Rig rig;
    QVERIFY(rig.ok);
    // Off while off: still disconnected, no tunnel address.
    rig.state->phoneAccess().setTunnelURL(QStringLiteral("https://stale.trycloudflare.com"));
    rig.state->phoneAccess().setRelayEnabled(false);
    QCOMPARE(rig.state->phoneAccess().relayStatus(), RelayStatus::disconnected());
    QCOMPARE(rig.f.settings->value(QStringLiteral("Wendlark.tunnelURL")).toString(), QString());

    rig.state->phoneAccess().setRelayEnabled(true);
    QVERIFY(serveUntil([&] { return rig.waitingForCode(); }));
    QVERIFY(serveUntil([&] { return !rig.state->phoneAccess().tunnelURL().isEmpty(); }));
    const RelayStatus status = rig.state->phoneAccess().relayStatus();
    const qint64 tool = toolPid();
    QVERIFY(tool > 0);
    QCOMPARE(g_relayPorts.size(), 1);
    const int port = g_relayPorts.first();

    rig.state->phoneAccess().setRelayEnabled(true);
    QVERIFY(rig.f.settings->value(QStringLiteral("Wendlark.relayEnabled")).toBool());
    QVERIFY(turnEventLoop());
    // The same relay, tool and code: nothing started a second time.
    QCOMPARE(g_relayPorts.size(), 1);
    QCOMPARE(recordLines().filter(QRegularExpression(QStringLiteral("^start\t"))).size(), 1);
    QCOMPARE(rig.state->phoneAccess().relayStatus(), status);

    rig.state->phoneAccess().setRelayEnabled(false);
    QCOMPARE(rig.state->phoneAccess().relayStatus(), RelayStatus::disconnected());
    QCOMPARE(rig.state->phoneAccess().tunnelURL(), QString());
    QVERIFY(!rig.f.settings->value(QStringLiteral("Wendlark.relayEnabled")).toBool());
    // The tool was asked to end and ends while the event loop runs; the relay's port takes no one.
    QVERIFY(serveUntil([&] {
        return recordLines().contains(QStringLiteral("terminated\t%1").arg(tool))
            && ::kill(pid_t(tool), 0) != 0;
    }));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!probe.waitForConnected(2000));
    // A late report of the let-go client does not bring a status back.
    QVERIFY(turnEventLoop());
    QVERIFY(turnEventLoop());
    QCOMPARE(rig.state->phoneAccess().relayStatus(), RelayStatus::disconnected());
}

void tst_RelayOrchestration::launchFollowsTheStoredSwitch_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("stored on: starts by itself") << true;
    QTest::newRow("stored off: stays off, no tunnel address") << false;
}

void tst_RelayOrchestration::launchFollowsTheStoredSwitch()
{
    QFETCH(bool, enabled);
    Rig rig([&](StateFixture &f) {
        f.settings->setValue(QStringLiteral("Wendlark.relayEnabled"), enabled);
        f.settings->setValue(QStringLiteral("Wendlark.tunnelURL"),
                             QStringLiteral("https://old.trycloudflare.com"));
        f.settings->setValue(QStringLiteral("Wendlark.relayServerURL"), QStringLiteral("   "));
    });
    QVERIFY(rig.ok);
    QCOMPARE(rig.state->phoneAccess().relayEnabled(), enabled);
    QCOMPARE(rig.state->phoneAccess().relayServerURL(), QStringLiteral("   "));
    if (!enabled) {
        QCOMPARE(rig.state->phoneAccess().tunnelURL(), QString());
        QCOMPARE(rig.f.settings->value(QStringLiteral("Wendlark.tunnelURL")).toString(), QString());
        QCOMPARE(rig.state->phoneAccess().relayStatus(), RelayStatus::disconnected());
        QVERIFY(g_relayPorts.isEmpty());
        return;
    }
    // A blank address means our own relay, published through the tool.
    QVERIFY(serveUntil([&] { return rig.waitingForCode(); }));
    QCOMPARE(g_relayPorts.size(), 1);
    QVERIFY(serveUntil([&] {
        return rig.state->phoneAccess().tunnelURL()
            == QStringLiteral("https://launch-1.trycloudflare.com");
    }));
}

void tst_RelayOrchestration::relayStillServesWhenTheToolCannotStart()
{
    qputenv("CLOUDFLARED_PATH", QFile::encodeName(m_record + QStringLiteral(".missing")));
    Rig rig;
    QVERIFY(rig.ok);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Failed to start cloudflared: .+")));
    rig.state->phoneAccess().setRelayEnabled(true);
    QVERIFY(serveUntil([&] { return rig.waitingForCode(); }));
    QCOMPARE(rig.state->phoneAccess().tunnelURL(), QString());
    Phone phone;
    QVERIFY(pair(rig, phone));
}

void tst_RelayOrchestration::aPhoneThatLeavesOrIsRefusedLeavesANewLink_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("plainAllowed");
    QTest::newRow("paired, then gone") << "leaves" << false;
    QTest::newRow("a wrong secret") << "wrong secret" << false;
    QTest::newRow("plain, not allowed") << "plain" << false;
    QTest::newRow("plain, allowed") << "plain" << true;
}

// The link shows the relay's page with the code and a secret; whoever used or tried a code, the
// next phone gets a new code and a new secret, and the old ones pair no one.
void tst_RelayOrchestration::aPhoneThatLeavesOrIsRefusedLeavesANewLink()
{
    QFETCH(QString, phone);
    QFETCH(bool, plainAllowed);
    Rig rig;
    QVERIFY(rig.ok);
    rig.state->tabs().activeSession()->startProcessIfNeeded();
    PhoneAccess &access = rig.state->phoneAccess();
    access.setAllowPlainRelayPhones(plainAllowed);
    access.setRelayEnabled(true);
    QVERIFY(serveUntil([&] { return access.relayPairingLink().has_value(); }));
    const RelayStatus first = access.relayStatus();
    QCOMPARE(*access.relayPairingLink(), u"https://launch-1.trycloudflare.com/#c="_qs + first.code()
                                             + u"&k="_qs + first.linkSecret());
    QVERIFY(SealedChannel::secretFromLink(first.linkSecret()));

    Phone one;
    QVERIFY(one.open(Rig::relayURL()));
    if (phone != u"plain") {
        const QByteArray secret = phone == u"leaves" ? *SealedChannel::secretFromLink(first.linkSecret())
                                                     : SealedChannel::makeSecret();
        one.sealWith(secret);
    }
    one.socket.sendTextMessage(
        QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(first.code()));
    if (phone == u"plain")
        one.send(EventType::TerminalResize, TerminalResizePayload{40, 10}.encode());
    if (phone == u"leaves" || plainAllowed) {
        QVERIFY(one.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
        one.socket.close();
    }
    // The host leaves a phone it refused: the relay tells that phone.
    const QString left = QString::fromUtf8(relaytext::peerDisconnected.toByteArray());
    if (phone == u"wrong secret" || (phone == u"plain" && !plainAllowed)) {
        QVERIFY(serveUntil([&] { return one.undecodable.contains(left); }));
        QCOMPARE(one.count(EventType::SessionList), 0);
    }

    QVERIFY(
        serveUntil([&] { return rig.waitingForCode() && access.relayStatus().code() != first.code(); }));
    const RelayStatus second = access.relayStatus();
    QVERIFY(second.linkSecret() != first.linkSecret());
    QVERIFY(access.relayPairingLink()->contains(second.code()));

    // The old code pairs no one; the new link does.
    Phone late;
    QVERIFY(late.open(Rig::relayURL()));
    late.socket.sendTextMessage(
        QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(first.code()));
    QVERIFY(serveUntil([&] {
        return late.undecodable.contains(QString::fromUtf8(relaytext::invalidCode.toByteArray()));
    }));
    Phone next;
    QVERIFY(next.open(Rig::relayURL()));
    next.sealWith(*SealedChannel::secretFromLink(second.linkSecret()));
    next.socket.sendTextMessage(
        QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(second.code()));
    QVERIFY(next.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    QVERIFY(access.relayStatus() == RelayStatus::paired());
}

// A code that no phone presented in time is withdrawn by the relay; the settings show the next
// code and link, which pairs.
void tst_RelayOrchestration::anExpiredCodeGivesWayToANewLink()
{
    RelayServerLimits limits;
    limits.codeLifetime = std::chrono::milliseconds(1000);
    Rig rig({}, limits);
    QVERIFY(rig.ok);
    PhoneAccess &access = rig.state->phoneAccess();
    access.setRelayEnabled(true);
    QVERIFY(serveUntil([&] { return access.relayPairingLink().has_value(); }));
    const RelayStatus first = access.relayStatus();

    const int bound = int(limits.codeLifetime.count()) + kPhoneWaitMs;
    QVERIFY(serveUntil(
        [&] { return rig.waitingForCode() && access.relayStatus().code() != first.code(); }, bound));
    const RelayStatus second = access.relayStatus();
    QVERIFY(second.linkSecret() != first.linkSecret());
    QVERIFY(access.relayPairingLink()->contains(second.code()));
    QVERIFY(access.relayEnabled());
    Phone phone;
    QVERIFY(pair(rig, phone));
}

// After a sealed pairing, the phone sends the relay's own texts plainly, as a hostile page could:
// the computer stays paired with it, and answers the phone's next command.
void tst_RelayOrchestration::aPhoneCannotSpeakForTheRelay()
{
    Rig rig;
    QVERIFY(rig.ok);
    TerminalSession *tab = rig.state->tabs().activeSession();
    tab->startProcessIfNeeded();
    PhoneAccess &access = rig.state->phoneAccess();
    access.setRelayEnabled(true);
    Phone phone;
    QVERIFY(pair(rig, phone));

    phone.socket.sendTextMessage(QString::fromUtf8(relaytext::peerDisconnected));
    phone.socket.sendTextMessage(QStringLiteral(R"({"type":"error","reason":"forged\nsecond line"})"));
    phone.send(EventType::SwitchSession, {}, tab->idText());
    QVERIFY(phone.waitFor([&](const SessionEvent &e) {
        return e.type() == EventType::SessionSwitched && e.sessionID() == tab->idText();
    }));
    QCOMPARE(access.relayStatus(), RelayStatus::paired());
    QVERIFY(!phone.closed);
}

QTEST_MAIN(tst_RelayOrchestration)
#include "tst_RelayOrchestration.moc"
