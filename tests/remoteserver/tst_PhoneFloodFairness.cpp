#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "NetPeers.h"
#include "Phone.h"
#include "PlainShell.h"
#include "remote/TerminalResizePayload.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

// A phone that reads slowly while one tab floods: what waits for it is kept per tab, so another
// tab's screen does not wait behind the flood's backlog. A raw peer, so the test decides when it
// reads.
class tst_PhoneFloodFairness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keyInOneTabOvertakesAnotherTabsFloodBacklog();
};

namespace {

// A phone on a raw socket: it can stop reading, so what the server sends piles up.
class SlowPhone {
public:
    explicit SlowPhone(quint16 port) : m_client(port) {}

    bool upgrade(const QString &token)
    {
        m_client.send(netpeers::upgradeRequest("/session?t=" + token.toUtf8()));
        if (!netpeers::waitUntil([&] { return m_client.received().contains("\r\n\r\n"); }, kPhoneWaitMs))
            return false;
        QByteArray &received = m_client.received();
        if (!received.startsWith("HTTP/1.1 101"))
            return false;
        received.remove(0, received.indexOf("\r\n\r\n") + 4);
        return true;
    }

    void send(EventType type, const QByteArray &payload = {},
              const std::optional<QString> &sessionID = {})
    {
        const SessionEvent event(0, type, payload, SessionEvent::timestampNow(), sessionID);
        m_client.send(netpeers::clientFrame(0x1, *event.encode()));
    }

    // The kernel's buffers fill, then the server's own queue.
    void stopReading()
    {
        QObject::disconnect(&m_client.socket(), &QTcpSocket::readyRead, nullptr, nullptr);
        m_client.socket().setReadBufferSize(1);
    }
    void readAgain()
    {
        QTcpSocket &socket = m_client.socket();
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this, &socket] { m_client.received() += socket.readAll(); });
        socket.setReadBufferSize(0);
        m_client.received() += socket.readAll();
    }

    // Until a pong: an answer, so it comes after everything sent before it (a paced screen may
    // come after it).
    bool readUntilPong()
    {
        return netpeers::waitUntil(
            [&] {
            while (auto frame = netpeers::takeFrame(m_client.received())) {
                m_message += frame->payload;
                if (!frame->fin)
                    continue;
                if (auto event = SessionEvent::decode(m_message))
                    events.append(*event);
                m_message.clear();
            }
            return std::any_of(events.cbegin(), events.cend(),
                               [](const SessionEvent &e) { return e.type() == EventType::Pong; });
            },
            6 * kPhoneWaitMs);
    }

    QList<SessionEvent> events;

private:
    netpeers::RawClient m_client;
    QByteArray m_message;
};

} // namespace

void tst_PhoneFloodFairness::initTestCase()
{
    usePlainShell();
}

void tst_PhoneFloodFairness::keyInOneTabOvertakesAnotherTabsFloodBacklog()
{
    StateFixture f;
    DaemonProcess daemon;
    f.socketPath = f.dir.file(QStringLiteral("d.sock"));
    QVERIFY(daemon.start(f.socketPath));
    const std::unique_ptr<LarkState> state = f.make();
    state->phoneAccess().setPhoneOnNetwork(true);
    const auto port = state->phoneAccess().startRemoteServer();
    const auto address = state->phoneAccess().remoteServerURL();
    QVERIFY(port && address);

    QByteArray flooded;
    QByteArray typed;
    TerminalSession *flood = state->tabs().activeSession();
    flood->startProcessIfNeeded();
    QObject::connect(flood, &TerminalSession::onOutput, flood,
                     [&](const QByteArray &c) { flooded = flooded.right(64) + c; });
    TerminalSession *typing = state->tabs().createSession();
    typing->startProcessIfNeeded();
    QObject::connect(typing, &TerminalSession::onOutput, typing,
                     [&](const QByteArray &c) { typed += c; });
    QVERIFY(serveUntil([&] { return flooded.contains("$ ") && typed.contains("$ "); }));

    SlowPhone phone{quint16(*port)};
    QVERIFY(phone.upgrade(QUrlQuery(QUrl(*address)).queryItemValue(QStringLiteral("t"))));
    phone.send(EventType::TerminalResize, TerminalResizePayload{80, 24}.encode());
    phone.send(EventType::Ping);
    QVERIFY(phone.readUntilPong());
    phone.events.clear();

    // Several MiB for the phone, more than the kernel holds for a peer that does not read and
    // well within what the server lets wait; all of it is queued when the tab's marker shows.
    phone.stopReading();
    flood->sendInput("seq 1 1000000; echo FLOOD$((1+1))\r");
    QVERIFY(serveUntil([&] { return flooded.contains("FLOOD2"); }, 6 * kPhoneWaitMs));
    phone.send(EventType::TerminalInput, "Q", typing->idText());
    QVERIFY(serveUntil([&] { return typed.contains("Q"); }));
    phone.send(EventType::Ping);
    phone.readAgain();
    QVERIFY(phone.readUntilPong());

    const auto of = [](const SessionEvent &e, TerminalSession *tab) {
        return e.sessionID() == tab->idText();
    };
    const auto keyScreen = std::find_if(phone.events.cbegin(), phone.events.cend(),
                                        [&](const SessionEvent &e) {
        return of(e, typing) && e.type() == EventType::TerminalScreen
            && Phone::screenText(e).contains(u"$ Q");
    });
    const auto floodEnd = std::find_if(phone.events.cbegin(), phone.events.cend(),
                                       [&](const SessionEvent &e) {
        return of(e, flood) && e.type() == EventType::TerminalOutput && e.payload().contains("FLOOD2");
    });
    QVERIFY(keyScreen != phone.events.cend());
    QVERIFY(floodEnd != phone.events.cend());
    // Typed after the flood had ended, shown before the flood's output had all gone.
    QVERIFY(floodEnd->id() < keyScreen->id());
    QVERIFY2(keyScreen < floodEnd,
             qPrintable(QStringLiteral("the key's screen came %1 events after the flood's end")
                            .arg(keyScreen - floodEnd)));
    // Each tab's events in the order they were made.
    for (TerminalSession *tab : {flood, typing}) {
        quint64 last = 0;
        for (const SessionEvent &e : std::as_const(phone.events)) {
            if (!of(e, tab))
                continue;
            QVERIFY(e.id() > last);
            last = e.id();
        }
    }
}

QTEST_MAIN(tst_PhoneFloodFairness)
#include "tst_PhoneFloodFairness.moc"
