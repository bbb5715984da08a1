#pragma once

#include "base/RateBudget.h"
#include "base/RepeatedLog.h"
#include "net/HttpServerLimits.h"
#include "net/OutboundQueue.h"
#include "net/SealedChannel.h"
#include "relay/RelayClientStatus.h"
#include "relay/RelayFailure.h"
#include "remote/PhoneCommands.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEvent.h"
#include "remote/SessionInfo.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSslError;
class QWebSocket;

namespace wendlark {

enum class RelayError { notConnected, unexpectedMessage };

// The application's side of the relay: it joins a relay as host, registers, reports the pairing
// code (with a new link secret for each code) and every change of the link, turns a paired
// phone's events into the same callbacks as the local server's, and sends the application's
// events to the phone. A phone counts as paired only once it proved the link secret over the
// sealed channel (or, when plain phones are allowed, spoke plainly); from then on every text is
// sealed. When the phone leaves or is refused, the client registers again with a new code and
// secret, so no phone can end relay access: at once after a pairing that was used, else through
// its reconnect schedule, so a relay that answers every registration with a failing pairing
// never has it loop. After a connection error (a refused connection, a
// 503 from a full relay, the relay closing a code that expired) it tries again with growing waits
// for as long as it is wanted: only disconnectFromRelay(), an address that is no address or an
// answer that is no registration ends the trying. It knows nothing of tabs. Main thread only. Its
// get-sessions callback is kept but never called: a phone on the relay gets the list when it pairs.
class RelayClient : public QObject, public PhoneCommands {
    Q_OBJECT

public:
    using Status = RelayClientStatus;

    // The longest message (and frame) taken from a relay: a phone's longest message, as much as
    // a server of ours takes from a phone, as the relay forwards it sealed. A longer one ends the
    // link with close code 1009 before it is read whole, and the link comes back through the
    // reconnect schedule.
    static constexpr qint64 maxIncomingTextBytes = SealedChannel::sealedTextBytes(
        qint64(HttpServerLimits{}.maxIncomingMessageBytes));

    // A phone that stays paired: the client waits for it under its routing name instead of with
    // codes, takes only a phone that proves the link secret derived from its device secret, and
    // refuses any other without giving up the route.
    struct Route {
        QString deviceID;
        QString name;
        QByteArray linkSecret;
    };

    struct Options {
        // The waits before the attempts of one reconnect schedule; the last is repeated for as
        // long as the attempts fail. A registration ends the schedule, so the next starts over.
        std::vector<std::chrono::milliseconds> reconnectDelays{
            std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
            std::chrono::seconds(8), std::chrono::seconds(16), std::chrono::seconds(32),
            std::chrono::seconds(60)};
        // From opening the connection to the relay's host_registered; past it the attempt is a
        // connection error.
        std::chrono::milliseconds registrationTimeout{10'000};
        // Messages wait in our own queue until the socket's unsent bytes fall below this, so a
        // newer screen can still replace a waiting one.
        qint64 outboundLowWaterBytes = 64 * 1024;
        // Past this many waiting bytes the link is taken as broken (a connection error).
        qint64 outboundHardCapBytes = 32 * 1024 * 1024;
        // From "paired" to the phone's proof; a phone that stays silent is refused after it.
        std::chrono::milliseconds handshakeLimit{SealedChannel::handshakeLimitMs};
        // A pairing (or a registered link) that ends sooner than this after "paired" (or after
        // the registration) is a phone or a relay that misbehaves: the next registration waits
        // its turn in the reconnect schedule, whose waits keep growing for as long as links keep
        // ending this soon.
        std::chrono::milliseconds shortPairing{5'000};
        // A phone that joins a route starts a key exchange, at most this many at once and this
        // many a second after; one that joins past that pace waits its turn. So a relay that
        // pairs phone after phone on a route, each refused, costs the host a few exchanges a
        // second and never its attention.
        qint64 routeHandshakeBurst = 3;
        qint64 routeHandshakesPerSecond = 2;
    };

    explicit RelayClient(QObject *parent = nullptr);
    RelayClient(Options options, QObject *parent = nullptr);
    ~RelayClient() override;

    Status status() const { return m_status; }

    // "https://" becomes "wss://", "http://" becomes "ws://", "ws://" and "wss://" stay, anything
    // else gets "wss://" in front (case-sensitive); then a "/" is appended unless there is one.
    static QString normalizedAddress(const QString &address);

    // Joins the relay at `address` as host. A host token, when given, is added to the normalised
    // address as a query parameter (the embedded relay asks for one); it is never logged. Does
    // nothing while a connection exists or is being made.
    void connectTo(const QString &address, const QString &hostToken = {});
    // Ends the link at once and stops reconnecting; `disconnected` is reported afterwards.
    void disconnectFromRelay();

    // The SHA-256 fingerprint (lower-case hex) of a certificate the user trusts although no
    // authority of the system vouches for it: a relay that presents exactly that certificate is
    // joined. Empty trusts only the authorities. For the next attempt on.
    void setTrustedCertificate(const QString &sha256Hex) { m_trustedCertificate = sha256Hex; }

    // Whether a phone that does not seal (one that never sends its hello) is taken. Off, such a
    // phone is refused. Never on a route.
    void setAllowPlainPhones(bool allow) { m_allowPlainPhones = allow; }

    // Before connectTo(): this client serves one paired phone's route.
    void setRoute(const Route &route) { m_route = route; }
    // Before connectTo(): this client answers the route of a phone the user forgot, of which it
    // knows the routing name and the proof alone: each phone that joins is shown the proof and
    // refused, so the real one learns that it was forgotten.
    void setForgottenRoute(const QString &name, const QByteArray &proof)
    {
        m_route = Route{QString(), name, QByteArray()};
        m_forgottenProof = proof;
    }
    const std::optional<Route> &route() const { return m_route; }
    // Whether a phone that pairs with a code and seals is given a device credential, so it
    // stays paired: only through a relay at a fixed address.
    void setIssueDevices(bool issue) { m_issueDevices = issue; }
    // The phone on this route is forgotten: it is told so, sealed, and the route is given up.
    void forgetDevice();

    // To the paired phone; nothing unless paired.
    void broadcast(const SessionEvent &event);
    // An event already encoded, of the tab `sessionID` (empty: in order with everything). A waiting
    // message with the same replace key is dropped in favour of this one. One tab's messages keep
    // their order; the tabs' take turns, so a flooding tab does not hold up another's screen.
    void broadcastEncoded(const QByteArray &json, const QString &replaceKey = {},
                          const QString &sessionID = {});
    // A tab's raw output, unless the paired phone said it draws only the screens.
    void broadcastOutput(const QByteArray &json, const QString &sessionID);
    bool phoneWantsOutput() const { return !m_phoneScreensOnly; }
    // Bytes waiting in our own queue, not yet handed to the socket.
    qint64 queuedBytes() const { return m_queue.bytes(); }

signals:
    // Each change of the link, in order; the disconnect report comes after the step that caused it.
    void onStatusChange(const wendlark::RelayClientStatus &status);
    // Why an attempt failed, before its disconnect report; a registration ends the failure.
    void onFailure(const wendlark::RelayFailure &failure);
    // A phone that paired with a code was given this device credential.
    void onDeviceIssued(const QString &deviceID, const QByteArray &secret);
    // The device proved its secret on its route, or named itself (`name` empty when it did not).
    void onDeviceSeen(const QString &deviceID, const QString &name);

private:
    // The running reconnect schedule: what it connects to and which delay comes next.
    struct Schedule {
        QString address;
        QString hostToken;
        std::size_t nextDelay = 0;
    };
    enum class Attempt { started, alreadyConnected, invalidAddress };
    // The paired phone, from "paired" on: waiting its turn (on a route), proving the secret,
    // then sealed, or plain.
    enum class PhoneLink { none, waiting, handshake, sealed, plain };

    Attempt attempt(const QString &address, const QString &hostToken, bool fromSchedule);
    void onScheduleTimer();
    std::chrono::milliseconds reconnectDelay(std::size_t attempt) const;
    void onSocketConnected();
    void onMessage(const QString &text);
    void onRegistrationAnswer(const QString &text);
    void onRelayMessage(const QString &text);
    void onPhoneText(const QString &text);
    void beginHandshake();
    // A phone paired on a route: served now when the route's pace allows, else in its turn.
    void takeRoutePhoneInTurn();
    void startRoutePhone();
    void takeHandshakeText(const QString &text);
    void acceptPhone(PhoneLink link);
    // The phone is dropped and the host registers again with a new code and secret.
    void registerAgain(const QString &why);
    // On a route: the phone goes (refused, when it did not prove the secret), the route stays.
    void endRoutePhone(const QString &why, bool refuse);
    void issueDevice();
    void takeDeviceText(const QString &text);
    void onRouteRegistered();
    void answerForgottenPhone();
    void sendNow(const QString &text);
    void dispatch(const SessionEvent &event);
    void answer(EventType type, QByteArray payload, std::optional<QString> sessionID = {});
    void enqueue(const QByteArray &json, const QString &replaceKey, const QString &lane);
    void pump();
    qint64 unsentSocketBytes() const;
    void handleConnectionError(const QString &description,
                               RelayFailure::Kind kind = RelayFailure::Kind::unreachable);
    void onSslErrors(QWebSocket *socket, const QList<QSslError> &errors);
    // What a socket error says of the relay, by what the attempt had got to.
    RelayFailure::Kind failureKind(const QWebSocket &socket) const;
    bool linkWasShort() const;
    // Reports the link down and starts the schedule's next wait once the report is out.
    void retryLater();
    void dropConnection();
    void setStatus(const Status &status);
    // Said after a line that stands for others held back.
    static QString heldBackNote(const RepeatedLog &log);

    Options m_options;
    Status m_status;
    QPointer<QWebSocket> m_socket;
    bool m_isManualDisconnect = false;
    // Of the attempt that made the current connection.
    bool m_attemptFromSchedule = false;
    bool m_registered = false;
    // The address and token as given to the last connectTo(); a new schedule starts from them.
    QString m_address;
    QString m_hostToken;
    std::optional<Schedule> m_schedule;
    QTimer m_scheduleTimer;
    QTimer m_registrationTimer;
    // Counts connectTo() calls, so a deferred disconnect report never lands after a newer attempt.
    quint64 m_epoch = 0;
    bool m_allowPlainPhones = false;
    std::optional<Route> m_route;
    QByteArray m_forgottenProof;
    bool m_issueDevices = false;
    // The device given to the phone of the current link, or the route's own.
    QString m_deviceID;
    QString m_trustedCertificate;
    // The fingerprint of the certificate the current attempt refused, until it fails.
    QString m_refusedCertificate;
    // Whether the current attempt's WebSocket opened: past that, the relay itself answered.
    bool m_socketOpened = false;
    QByteArray m_linkSecret;
    PhoneLink m_phoneLink = PhoneLink::none;
    std::optional<SealedChannel> m_channel;
    // The paired phone's pace; a new phone starts afresh, but for its new tabs: they are paced
    // per client, which on a route is one phone's, however often it comes back.
    std::optional<PhonePacing> m_pacing;
    std::shared_ptr<RateBudget> m_createBudget = PhonePacing::makeCreateBudget();
    bool m_phoneScreensOnly = false;
    QTimer m_handshakeTimer;
    // The pace of phones on a route, kept across links so a relay that links again gains nothing.
    QElapsedTimer m_clock;
    RateBudget m_routeHandshakes;
    QTimer m_routeTurnTimer;
    // What the phone waiting its turn said first (its hello), taken once its turn comes.
    std::optional<QString> m_earlyPhoneText;
    OutboundQueue m_queue;
    // Text handed to the socket minus what it reports written; see unsentSocketBytes().
    qint64 m_handedBytes = 0;
    // From the registration, then from the relay's "paired": tells a link that ended at once
    // from one that was used.
    QElapsedTimer m_linkClock;
    // Where the next registration after a short pairing stands in the schedule.
    std::size_t m_shortPairings = 0;
    // The lines a misbehaving relay could make us write in a loop.
    RepeatedLog m_connectingLog;
    RepeatedLog m_linkEndedLog;
    RepeatedLog m_errorLog;
};

} // namespace wendlark
