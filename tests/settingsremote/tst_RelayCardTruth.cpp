// The cloud relay card on a real state with temporary settings, offscreen, against relays of our
// own on loopback (the same server the relay program runs): why a connection failed, trusting a
// self-signed relay by its certificate's fingerprint, the host token masked until revealed, and a
// new address joined without switching the relay off and on.

#include "RelayPhone.h"
#include "access/PhoneAccess.h"
#include "relayserver/ControlMessage.h"
#include "relayserver/RelayServer.h"
#include "settings/CloudRelayCard.h"
#include "views/controls/MiddleElidedText.h"
#include "settings/RelayStatusLook.h"
#include "views/controls/FlatButton.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "TestWaits.h"
#include "views/controls/LarkToggle.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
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

template<typename T>
T *part(QWidget *card, const char *name)
{
    return card->findChild<T *>(QString::fromLatin1(name));
}

// A certificate for 127.0.0.1 that no authority signed, as a user makes one for a relay of
// their own, and its fingerprint.
struct SelfSigned {
    TempDir dir;
    std::optional<QSslConfiguration> tls;
    QString fingerprint;

    SelfSigned()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !QSslSocket::supportsSsl())
            return;
        QProcess make;
        make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             dir.file("key.pem"), "-out", dir.file("cert.pem")});
        if (!make.waitForFinished(30000) || make.exitCode() != 0)
            return;
        QFile certFile(dir.file("cert.pem"));
        QFile keyFile(dir.file("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return;
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = configuration;
        fingerprint = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
    }
};

// A relay of our own on loopback that takes only `hostToken`, over TLS when given.
std::unique_ptr<RelayServer> startRelay(const std::optional<QSslConfiguration> &tls = std::nullopt)
{
    RelayServer::Options options;
    options.hostToken = hostToken;
    options.tls = tls;
    auto relay = std::make_unique<RelayServer>(options);
    return relay->start() ? std::move(relay) : nullptr;
}

QString addressOf(const RelayServer &relay, bool tls = false)
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(tls ? u"wss"_qs : u"ws"_qs).arg(relay.port());
}

// The state with the relay's waits of its own: no retry comes during a test, and a relay that
// keeps silent after the connection is given up on soon.
struct CardRig {
    StateFixture f;
    std::unique_ptr<LarkState> state;
    std::unique_ptr<CloudRelayCard> card;

    explicit CardRig(const QString &trusted = {})
    {
        if (!trusted.isEmpty())
            f.settings->setValue(QStringLiteral("Wendlark.trustedRelayCertificate"), trusted);
        LarkStateEnvironment environment = f.environment();
        environment.relayClientOptions.reconnectDelays = {1h};
        environment.relayClientOptions.registrationTimeout = 2s;
        state = std::make_unique<LarkState>(environment);
        card = std::make_unique<CloudRelayCard>(*state);
        card->setFixedWidth(cardWidth);
        card->show();
    }
    PhoneAccess &access() const { return state->phoneAccess(); }
    QLabel *reason() const { return part<QLabel>(card.get(), "relayFailureText"); }
    bool waitingForCode() const
    {
        return access().relayStatus().kind() == RelayStatus::Kind::waitingForCode;
    }
    void switchOn() const
    {
        QTest::mouseClick(part<LarkToggle>(card.get(), "relaySwitch"), Qt::LeftButton);
    }
    // Types into a field of the card as a user does, replacing what it held, and finishes the
    // edit with Return.
    void type(const char *field, const QString &text) const
    {
        auto *edit = part<QLineEdit>(card.get(), field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

class tst_RelayCardTruth : public QObject {
    Q_OBJECT

private slots:
    void certificateIsTrustedOnlyByItsOwnFingerprint_data();
    void certificateIsTrustedOnlyByItsOwnFingerprint();
    void failureIsToldInOneLine_data();
    void failureIsToldInOneLine();
    void changedAddressIsJoinedAtOnce();
    void hostTokenIsMaskedUntilRevealed();
};

void tst_RelayCardTruth::certificateIsTrustedOnlyByItsOwnFingerprint_data()
{
    QTest::addColumn<QString>("stored"); // "", or "other": another certificate's fingerprint
    QTest::addColumn<bool>("confirm"); // the user confirms the fingerprint shown
    QTest::newRow("nothing trusted, the user cancels") << QString() << false;
    QTest::newRow("nothing trusted, the user confirms") << QString() << true;
    QTest::newRow("another certificate trusted") << QStringLiteral("other") << false;
}

void tst_RelayCardTruth::certificateIsTrustedOnlyByItsOwnFingerprint()
{
    QFETCH(QString, stored);
    QFETCH(bool, confirm);
    const SelfSigned certificate;
    if (!certificate.tls)
        QSKIP("no openssl program or no TLS backend to make the relay's certificate");
    const auto relay = startRelay(certificate.tls);
    QVERIFY(relay);
    const QString other = QString::fromLatin1(
        QCryptographicHash::hash("another", QCryptographicHash::Sha256).toHex());
    CardRig rig(stored.isEmpty() ? QString() : other);
    rig.access().setRelayServerURL(addressOf(*relay, true) + QStringLiteral("?hostToken=") + hostToken);
    rig.switchOn();

    QVERIFY(QTest::qWaitFor([&] { return rig.access().relayFailure().has_value(); }, waitMs));
    QCOMPARE(rig.reason()->text(),
             QStringLiteral("Not connected: the relay's certificate is not trusted"));
    QVERIFY(rig.reason()->isVisible());
    // The fingerprint shown is the one the relay program prints: byte pairs in capitals.
    auto *shown = part<QLabel>(rig.card.get(), "relayCertificateFingerprint");
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->text(), fingerprintText(certificate.fingerprint));
    QCOMPARE(shown->text().size(), 32 * 3 - 1);
    QVERIFY(!rig.waitingForCode());
    if (!stored.isEmpty())
        return;

    // Trusting takes a second step, which says what to compare.
    auto *confirmation = part<QWidget>(rig.card.get(), "relayTrustConfirmation");
    QVERIFY(!confirmation->isVisible());
    QTest::mouseClick(part<FlatButton>(rig.card.get(), "relayTrustButton"), Qt::LeftButton);
    QVERIFY(confirmation->isVisible());
    if (confirm) {
        // For a person to look at: the whole popover at the same step.
        SettingsPopoverView popover(*rig.state);
        popover.resize(SettingsPopoverView::popoverWidth, 1100);
        popover.show();
        QTest::mouseClick(part<FlatButton>(&popover, "relayTrustButton"), Qt::LeftButton);
        // The fingerprint wraps within the popover; nothing of the card is pushed out of it.
        auto *inPopover = part<QLabel>(&popover, "relayCertificateFingerprint");
        QVERIFY(
            popover.rect().contains(QRect(inPopover->mapTo(&popover, QPoint(0, 0)), inPopover->size())));
        QVERIFY(popover.grab().save(artifactPath(QStringLiteral("settings-relay-untrusted.png"))));
    }
    if (!confirm) {
        QTest::mouseClick(part<FlatButton>(rig.card.get(), "relayTrustCancel"), Qt::LeftButton);
        QVERIFY(!confirmation->isVisible());
        QCOMPARE(rig.state->preferences().trustedRelayCertificate(), QString());
        QVERIFY(rig.reason()->isVisible());
        return;
    }
    QTest::mouseClick(part<FlatButton>(rig.card.get(), "relayTrustConfirm"), Qt::LeftButton);
    QCOMPARE(rig.state->preferences().trustedRelayCertificate(), certificate.fingerprint);
    // Joined at once, without waiting for the next retry.
    QVERIFY(QTest::qWaitFor([&] { return rig.waitingForCode(); }, waitMs));
    QVERIFY(!rig.reason()->isVisible());
    // The relay's address is shown once, in its field, without the host token.
    QCOMPARE(part<QLineEdit>(rig.card.get(), "relayServerField")->text(), addressOf(*relay, true));
    QVERIFY(!part<QWidget>(rig.card.get(), "relayAddressBlock")->isVisible());
}

void tst_RelayCardTruth::failureIsToldInOneLine_data()
{
    QTest::addColumn<QString>("relay");
    QTest::addColumn<QString>("text");
    QTest::newRow("a refused host token")
        << "wrong token"
        << "Not connected: the relay refused this computer's host token";
    QTest::newRow("nothing listens there") << "gone"
                                           << "Not connected: the relay cannot be reached";
    QTest::newRow("something that is no relay")
        << "no relay"
        << "Not connected: the relay does not speak this version";
    QTest::newRow("a web server that is no relay")
        << "web server"
        << "Not connected: the relay does not speak this version";
}

void tst_RelayCardTruth::failureIsToldInOneLine()
{
    QFETCH(QString, relay);
    QFETCH(QString, text);
    const auto ours = startRelay();
    QVERIFY(ours);
    // A WebSocket server that answers the registration as no relay of ours does.
    QWebSocketServer stranger(QStringLiteral("stranger"), QWebSocketServer::NonSecureMode);
    QVERIFY(stranger.listen(QHostAddress::LocalHost, 0));
    connect(&stranger, &QWebSocketServer::newConnection, &stranger, [&] {
        QWebSocket *peer = stranger.nextPendingConnection();
        connect(peer, &QWebSocket::textMessageReceived, peer,
                [peer] { peer->sendTextMessage(QStringLiteral(R"({"type":"welcome","v":"9"})")); });
    });
    // A web server that has no WebSocket there.
    QTcpServer web;
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    connect(&web, &QTcpServer::newConnection, &web, [&] {
        QTcpSocket *peer = web.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            peer->readAll();
            peer->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            peer->disconnectFromHost();
        });
    });
    QString address;
    if (relay == u"web server") {
        address = QStringLiteral("ws://127.0.0.1:%1/").arg(web.serverPort());
    } else if (relay == u"wrong token") {
        address = addressOf(*ours) + QStringLiteral("?hostToken=not-") + hostToken;
    } else if (relay == u"gone") {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("ws://127.0.0.1:%1/").arg(closed.serverPort());
    } else {
        address = QStringLiteral("ws://127.0.0.1:%1/").arg(stranger.serverPort());
    }
    CardRig rig;
    rig.access().setRelayServerURL(address);
    rig.switchOn();
    QVERIFY(QTest::qWaitFor([&] { return rig.access().relayFailure().has_value(); }, waitMs));
    QCOMPARE(rig.reason()->text(), text);
    QVERIFY(rig.reason()->isVisible());
    QVERIFY(!rig.reason()->text().contains(u'\n'));
    QVERIFY(!part<QWidget>(rig.card.get(), "relayCertificateFingerprint")->isVisible());
    QVERIFY(!rig.waitingForCode());

    // Switched off, the reason goes with the relay.
    rig.switchOn();
    QVERIFY(!rig.access().relayEnabled());
    QVERIFY(!rig.reason()->isVisible());
}

// A new address typed while the relay is on is joined at once: the host leaves the old relay
// (its code is withdrawn) and registers with the new one.
void tst_RelayCardTruth::changedAddressIsJoinedAtOnce()
{
    const auto before = startRelay();
    const auto after = startRelay();
    QVERIFY(before && after);
    CardRig rig;
    rig.access().setRelayServerURL(addressOf(*before) + QStringLiteral("?hostToken=") + hostToken);
    rig.switchOn();
    QVERIFY(QTest::qWaitFor([&] { return rig.waitingForCode(); }, waitMs));
    const QString firstCode = rig.access().relayStatus().code();

    rig.type("relayServerField", addressOf(*after));
    QVERIFY(rig.access().relayEnabled());
    QVERIFY(QTest::qWaitFor(
        [&] { return rig.waitingForCode() && rig.access().relayStatus().code() != firstCode; }, waitMs));
    // Once the old relay has seen the host leave, the old code is unknown there.
    const QString withdrawn = codeWithdrawnAfterHostLeft(before->port(), firstCode, waitMs);
    QVERIFY2(withdrawn.isEmpty(), qPrintable(withdrawn));
    // The new code is the new relay's.
    QCOMPARE(phoneHearsOnCode(after->port(), rig.access().relayStatus().code(), waitMs).value(0),
             QString::fromUtf8(relaytext::paired));
    // The token the user gave stayed with the address.
    QCOMPARE(rig.access().relayServerURL(),
             addressOf(*after) + QStringLiteral("?hostToken=") + hostToken);
}

void tst_RelayCardTruth::hostTokenIsMaskedUntilRevealed()
{
    CardRig rig;
    rig.access().setRelayServerURL(QStringLiteral("wss://relay.example/?hostToken=s3cret-token"));
    auto *address = part<QLineEdit>(rig.card.get(), "relayServerField");
    auto *token = part<QLineEdit>(rig.card.get(), "relayHostTokenField");
    auto *reveal = part<FlatButton>(rig.card.get(), "relayHostTokenReveal");
    QCOMPARE(address->text(), QStringLiteral("wss://relay.example/"));
    QCOMPARE(token->text(), QStringLiteral("s3cret-token"));
    const auto masked = [&] { return !token->displayText().contains(u"s3cret"_qs); };
    QVERIFY(masked());
    QTest::mouseClick(reveal, Qt::LeftButton);
    QCOMPARE(token->displayText(), QStringLiteral("s3cret-token"));
    QTest::mouseClick(reveal, Qt::LeftButton);
    QVERIFY(masked());

    // Pasted with the address, a token moves into the masked field.
    rig.type("relayServerField", QStringLiteral("wss://other.example/?hostToken=n3w"));
    QCOMPARE(rig.access().relayServerURL(), QStringLiteral("wss://other.example/?hostToken=n3w"));
    QCOMPARE(address->text(), QStringLiteral("wss://other.example/"));
    QCOMPARE(token->text(), QStringLiteral("n3w"));
    QVERIFY(!token->displayText().contains(u"n3w"_qs));
    // Typed in its own field, and taken out again.
    rig.type("relayHostTokenField", QStringLiteral("t&k=1"));
    QCOMPARE(rig.access().relayServerURL(), QStringLiteral("wss://other.example/?hostToken=t%26k%3D1"));
    rig.type("relayHostTokenField", QString());
    QCOMPARE(rig.access().relayServerURL(), QStringLiteral("wss://other.example/"));
}

QTEST_MAIN(tst_RelayCardTruth)
#include "tst_RelayCardTruth.moc"
