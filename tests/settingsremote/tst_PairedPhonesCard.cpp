// The paired phones in the cloud relay card, on a real state with temporary settings, offscreen,
// against a relay of our own on loopback: each stored phone's route is registered, "Forget"
// tells the phone on its route why, keeps no secret of it and answers that route alone with the
// word that it was forgotten, and a relay that does not know routes gets the card's line.

#include "access/PhoneAccess.h"
#include "base/ForgottenPhone.h"
#include "base/PairedDevice.h"
#include "net/DeviceSecret.h"
#include "net/SealedChannel.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/RelayServer.h"
#include "settings/CloudRelayCard.h"
#include "settings/PairedPhonesBlock.h"
#include "views/controls/FlatButton.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestWaits.h"
#include "views/controls/LarkToggle.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;
using namespace std::chrono_literals;

namespace {

constexpr int cardWidth = SettingsPopoverView::popoverWidth - 2 * SettingsPopoverView::padding;
using wendlark::test::waitMs;
const QString hostToken = QStringLiteral("the-users-host-token");

PairedDevice device(const QString &id, const QString &name)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    return {id, name, devicesecret::make(), when, when};
}

struct CardRig {
    StateFixture f;
    std::unique_ptr<LarkState> state;
    std::unique_ptr<CloudRelayCard> card;

    explicit CardRig(const QList<PairedDevice> &stored)
    {
        f.settings->setValue(QStringLiteral("Wendlark.pairedPhones"), PairedDevice::encodeList(stored));
        LarkStateEnvironment environment = f.environment();
        environment.relayClientOptions.reconnectDelays = {1h};
        state = std::make_unique<LarkState>(environment);
        card = std::make_unique<CloudRelayCard>(*state);
        card->setFixedWidth(cardWidth);
        card->show();
    }
    PhoneAccess &access() const { return state->phoneAccess(); }
    void switchOn() const
    {
        QTest::mouseClick(card->findChild<LarkToggle *>(QStringLiteral("relaySwitch")), Qt::LeftButton);
    }
    QList<QWidget *> rows() const
    {
        return card->findChildren<QWidget *>(QStringLiteral("pairedPhone"));
    }
};

// A phone on its route, through the relay: it joins and proves the link secret.
struct RoutePhone {
    QWebSocket socket;
    QStringList texts;
    SealedChannel channel{SealedChannel::Role::phone};

    bool join(const RelayServer &relay, const QByteArray &secret)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { texts.append(text); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(relay.port())));
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, waitMs))
            return false;
        const QString join = QString::fromUtf8(relaytext::joinRoute(devicesecret::routingName(secret)));
        socket.sendTextMessage(join);
        // Until its computer has registered the route, the relay knows no such route: the phone
        // asks again, as the page does.
        const QString unknown = QString::fromUtf8(relaytext::unknownRoute);
        if (!QTest::qWaitFor(
                [&] {
            if (texts.removeAll(unknown) > 0)
                socket.sendTextMessage(join);
            return texts.contains(QString::fromUtf8(relaytext::paired));
                },
                waitMs))
            return false;
        return handshake(devicesecret::linkSecret(secret));
    }
    bool handshake(const QByteArray &linkSecret)
    {
        if (!QTest::qWaitFor([&] { return texts.contains(QString::fromUtf8(relaytext::paired)); },
                             waitMs))
            return false;
        qsizetype read = texts.indexOf(QString::fromUtf8(relaytext::paired)) + 1;
        socket.sendTextMessage(*channel.start(linkSecret));
        while (!channel.isOpen()) {
            if (!QTest::qWaitFor([&] { return texts.size() > read; }, waitMs))
                return false;
            const auto step = channel.take(texts.at(read++));
            if (step.kind != SealedChannel::Step::Kind::handshake)
                return false;
            if (!step.reply.isEmpty())
                socket.sendTextMessage(step.reply);
        }
        // What came after the host's proof is sealed, and read in order by opened().
        texts.remove(0, read);
        return true;
    }
    // The opened texts the host sent since the handshake.
    QStringList opened()
    {
        QStringList messages;
        for (const QString &text : std::as_const(texts)) {
            if (text.startsWith(u"{\"s\""))
                messages.append(channel.take(text).message);
        }
        texts.clear();
        return messages;
    }
};

// What a phone that joins `route` hears until the relay closes it or it has waited long enough
// for its pairing to end one way or another.
QStringList awayPhoneHears(const RelayServer &relay, const QString &route)
{
    QWebSocket socket;
    QStringList texts;
    bool closed = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [&texts](const QString &text) { texts.append(text); });
    QObject::connect(&socket, &QWebSocket::disconnected, &socket, [&closed] { closed = true; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(relay.port())));
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, waitMs))
        return texts;
    socket.sendTextMessage(QString::fromUtf8(relaytext::joinRoute(route)));
    // A route with no host answers at once and leaves the socket open.
    (void)QTest::qWaitFor(
        [&] { return closed || texts.contains(QString::fromUtf8(relaytext::unknownRoute)); }, waitMs);
    return texts;
}

} // namespace

class tst_PairedPhonesCard : public QObject {
    Q_OBJECT

private slots:
    void codePhoneIsKeptListedAndRoutedAtOnce();
    void forgetTellsThePhoneAndAnswersItsRouteWithoutItsSecret();
    void relayWithoutRoutesIsToldOnTheCard();
};

void tst_PairedPhonesCard::codePhoneIsKeptListedAndRoutedAtOnce()
{
    RelayServer::Options options;
    options.hostToken = hostToken;
    RelayServer relay(options);
    QVERIFY(relay.start());
    CardRig rig({});
    rig.access().setRelayServerURL(
        QStringLiteral("ws://127.0.0.1:%1/?hostToken=%2").arg(relay.port()).arg(hostToken));
    rig.switchOn();
    QVERIFY(QTest::qWaitFor(
        [&] { return rig.access().relayStatus().kind() == RelayStatus::Kind::waitingForCode; }, waitMs));
    const RelayStatus waiting = rig.access().relayStatus();

    // The phone pairs with the code and its key, as the link gives them.
    RoutePhone phone;
    QObject::connect(&phone.socket, &QWebSocket::textMessageReceived, &phone.socket,
                     [&phone](const QString &text) { phone.texts.append(text); });
    phone.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(relay.port())));
    QVERIFY(QTest::qWaitFor([&] { return phone.socket.state() == QAbstractSocket::ConnectedState; },
                            waitMs));
    phone.socket.sendTextMessage(
        QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(waiting.code()));
    QVERIFY(phone.handshake(*SealedChannel::secretFromLink(waiting.linkSecret())));
    QVERIFY(
        QTest::qWaitFor([&] { return rig.state->preferences().pairedDevices().size() == 1; }, waitMs));
    const PairedDevice given = rig.state->preferences().pairedDevices().first();
    // Its route is up: the phone can come back on it, with its own secret.
    RoutePhone back;
    QVERIFY(back.join(relay, given.secret));
    QVERIFY(QTest::qWaitFor([&] { return phone.opened().join(u'\n').contains(given.id); }, waitMs));

    // The page names itself; the card lists it by that name.
    const auto named = phone.channel.seal(
        QStringLiteral(R"({"type":"deviceName","name":"Android phone"})"));
    phone.socket.sendTextMessage(*named);
    QVERIFY(QTest::qWaitFor(
        [&] {
        return rig.state->preferences().pairedDevices().first().name == QStringLiteral("Android phone");
        },
        waitMs));
    QVERIFY(QTest::qWaitFor([&] { return rig.rows().size() == 1; }, waitMs));
    QCOMPARE(rig.rows().first()->findChildren<QLabel *>().first()->text(),
             QStringLiteral("Android phone"));
    QCOMPARE(rig.state->phoneAccess().relayStatus().kind(), RelayStatus::Kind::paired);
}

void tst_PairedPhonesCard::forgetTellsThePhoneAndAnswersItsRouteWithoutItsSecret()
{
    RelayServer::Options options;
    options.hostToken = hostToken;
    RelayServer relay(options);
    QVERIFY(relay.start());
    const PairedDevice kept = device(QStringLiteral("kept"), QStringLiteral("Kept phone"));
    // A page names itself: a long name, as long as any date line, is shown whole beside Forget.
    const PairedDevice lost = device(
        QStringLiteral("lost"),
        QStringLiteral("Lost phone, as its page named itself: Android phone of the family"));
    CardRig rig({kept, lost});
    rig.access().setRelayServerURL(
        QStringLiteral("ws://127.0.0.1:%1/?hostToken=%2").arg(relay.port()).arg(hostToken));
    rig.switchOn();
    const QString lostRoute = devicesecret::routingName(lost.secret);
    QVERIFY(QTest::qWaitFor([&] { return rig.rows().size() == 2; }, waitMs));

    RoutePhone phone;
    QVERIFY(phone.join(relay, lost.secret));
    // Greeted as any phone is: its tabs come first.
    QVERIFY(QTest::qWaitFor([&] { return !phone.texts.isEmpty(); }, waitMs));
    QVERIFY(phone.opened().first().contains(u"\"sessionList\""));

    QWidget *lostRow = rig.rows().at(1);
    QVERIFY(lostRow->findChild<QLabel *>()
            && lostRow->findChildren<QLabel *>().first()->text() == lost.name);
    // Within the card's column, where a pointer reaches it, whatever the dates' length.
    auto *forget = lostRow->findChild<FlatButton *>(QStringLiteral("forgetPhone"));
    QVERIFY(QTest::qWaitFor([&] { return forget->isVisible() && forget->width() > 0; }, waitMs));
    QVERIFY2(
        rig.card->rect().contains(QRect(forget->mapTo(rig.card.get(), QPoint(0, 0)), forget->size())),
        "Forget lies outside the card");
    // Forget asks first; Cancel leaves the phone paired.
    auto *question = lostRow->findChild<QWidget *>(QStringLiteral("forgetPhoneQuestion"));
    QTest::mouseClick(forget, Qt::LeftButton);
    QVERIFY(question->isVisible());
    QVERIFY(!forget->isVisible());
    QVERIFY(question->findChild<QLabel *>()->text() == PairedPhonesBlock::forgetQuestion());
    QCOMPARE(PairedPhonesBlock::forgetQuestion(),
             QStringLiteral("Forget this phone? It will have to pair again."));
    QTest::mouseClick(lostRow->findChild<FlatButton *>(QStringLiteral("forgetPhoneCancel")),
                      Qt::LeftButton);
    QVERIFY(!question->isVisible());
    QCOMPARE(rig.state->preferences().pairedDevices().size(), 2);
    QTest::mouseClick(forget, Qt::LeftButton);
    auto *confirm = lostRow->findChild<FlatButton *>(QStringLiteral("forgetPhoneConfirm"));
    QVERIFY2(
        rig.card->rect().contains(QRect(confirm->mapTo(rig.card.get(), QPoint(0, 0)), confirm->size())),
        "the question's Forget lies outside the card");
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The relay tells the phone its host left; the page then stops, with the reason it read.
    QVERIFY(QTest::qWaitFor(
        [&] { return phone.texts.contains(QString::fromUtf8(relaytext::peerDisconnected)); }, waitMs));
    QCOMPARE(phone.opened().last(), QStringLiteral(R"({"type":"deviceForgotten"})"));
    QCOMPARE(rig.state->preferences().pairedDevices(), QList<PairedDevice>{kept});
    QVERIFY(QTest::qWaitFor([&] { return rig.rows().size() == 1; }, waitMs));

    // A phone of that device that was away is told so on its route, with the proof only its own
    // computer could make, and refused; the kept phone's route is untouched.
    const QString told = QString::fromUtf8(
        relaytext::phoneForgotten(devicesecret::forgottenProof(lost.secret)));
    QStringList heard;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
        // Until the forgotten route is up, the phone meets the old one's end or no route at all.
        heard = awayPhoneHears(relay, lostRoute);
        return heard.contains(told);
                 },
                 waitMs),
             qPrintable(heard.join(u' ')));
    QCOMPARE(heard.mid(heard.indexOf(told)), (QStringList{told, QString::fromUtf8(relaytext::refused)}));

    // On disk too: the next start registers the kept phone and answers the forgotten one, whose
    // secret is nowhere in the file.
    rig.state->preferences().writeNow();
    QSettings file(rig.f.settings->fileName(), QSettings::IniFormat);
    QCOMPARE(PairedDevice::decodeList(file.value(QStringLiteral("Wendlark.pairedPhones")).toByteArray()),
             std::optional(QList<PairedDevice>{kept}));
    const auto forgotten = ForgottenPhone::decodeList(
        file.value(QStringLiteral("Wendlark.forgottenPhones")).toByteArray());
    QVERIFY(forgotten && forgotten->size() == 1);
    QCOMPARE(forgotten->first().route, lostRoute);
    QCOMPARE(forgotten->first().proof, devicesecret::forgottenProof(lost.secret));
    QFile whole(rig.f.settings->fileName());
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray stored = whole.readAll();
    for (const QByteArray &form :
         {lost.secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
          lost.secret.toBase64(), lost.secret.toHex()})
        QVERIFY2(!stored.contains(form), "the forgotten phone's secret is still stored");

    // The kept phone still comes back on its route.
    RoutePhone keptPhone;
    QVERIFY(keptPhone.join(relay, kept.secret));
}

void tst_PairedPhonesCard::relayWithoutRoutesIsToldOnTheCard()
{
    // A relay of another make: codes it knows, any other text it answers with an error.
    QWebSocketServer standIn(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode);
    QVERIFY(standIn.listen(QHostAddress::LocalHost, 0));
    connect(&standIn, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket *socket = standIn.nextPendingConnection();
        socket->setParent(&standIn);
        connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &text) {
            socket->sendTextMessage(
                text.toUtf8() == relaytext::registerHost
                    ? QString::fromUtf8(relaytext::hostRegistered(QStringLiteral("ABC234")))
                    : QStringLiteral(R"({"type":"error","reason":"unknown_type"})"));
        });
    });
    CardRig rig({device(QStringLiteral("one"), QStringLiteral("Phone"))});
    rig.access().setRelayServerURL(QStringLiteral("ws://127.0.0.1:%1/").arg(standIn.serverPort()));
    rig.switchOn();
    auto *note = rig.card->findChild<QLabel *>(QStringLiteral("pairedPhonesNote"));
    QVERIFY(QTest::qWaitFor([&] { return note->isVisible(); }, waitMs));
    QCOMPARE(note->text(), PairedPhonesBlock::relayCannotKeepNote());
    // Pairing with a code goes on.
    QVERIFY(QTest::qWaitFor(
        [&] { return rig.access().relayStatus().kind() == RelayStatus::Kind::waitingForCode; }, waitMs));
}

QTEST_MAIN(tst_PairedPhonesCard)
#include "tst_PairedPhonesCard.moc"
