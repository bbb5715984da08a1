#include "relay/RelayClient.h"

#include "base/LogText.h"
#include "relayserver/ControlMessage.h"
#include "relay/RelayAddress.h"
#include "net/JsonText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QWebSocket>

#include <algorithm>
#include <utility>

// The relay's answers and texts once the link is up: the registration, a phone's pairing and the
// handshake that admits it, its events, and the application's events queued to it. The link
// itself, its failures and its schedule are in RelayClientConnection.cpp.

namespace wendlark {

Q_LOGGING_CATEGORY(lcRelayClient, "com.wendlark.RelayClient", QtInfoMsg)

namespace {

bool allValuesAreText(const QJsonObject &object)
{
    return std::all_of(object.begin(), object.end(), [](const auto &value) { return value.isString(); });
}

// Any JSON value at all, a bare number or string included.
bool isJson(const QByteArray &utf8, QString *error)
{
    QJsonParseError parseError;
    if (!QJsonDocument::fromJson(utf8, &parseError).isNull())
        return true;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']');
    if (wrapped.isArray() && wrapped.array().size() == 1)
        return true;
    *error = parseError.errorString();
    return false;
}

// The relay's answer goes into an error log: a code it carries stays out.
QString loggableAnswer(const QString &text)
{
    if (auto object = jsontext::parseObject(text.toUtf8()); object && object->contains(u"code")) {
        object->insert(u"code", QStringLiteral("…"));
        return loggableText(QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact)));
    }
    return loggableText(text);
}

} // namespace

QString RelayClient::heldBackNote(const RepeatedLog &log)
{
    return log.heldBack() > 0 ? QStringLiteral(" (%1 more like it not logged)").arg(log.heldBack())
                              : QString();
}

RelayClient::RelayClient(QObject *parent) : RelayClient(Options{}, parent)
{
}

RelayClient::RelayClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_routeHandshakes(m_options.routeHandshakeBurst, m_options.routeHandshakesPerSecond)
{
    m_clock.start();
    m_routeTurnTimer.setSingleShot(true);
    connect(&m_routeTurnTimer, &QTimer::timeout, this, [this] {
        if (m_phoneLink != PhoneLink::waiting)
            return;
        if (!m_routeHandshakes.take(1, m_clock.elapsed())) {
            m_routeTurnTimer.start(
                int(std::max<qint64>(1, m_routeHandshakes.waitFor(1, m_clock.elapsed()))));
            return;
        }
        startRoutePhone();
    });
    // A precise timer, so no attempt comes before its delay is over.
    m_scheduleTimer.setSingleShot(true);
    m_scheduleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_scheduleTimer, &QTimer::timeout, this, &RelayClient::onScheduleTimer);
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        registerAgain(QStringLiteral("the phone did not prove the link secret in time"));
    });
    m_registrationTimer.setSingleShot(true);
    connect(&m_registrationTimer, &QTimer::timeout, this, [this] {
        handleConnectionError(QStringLiteral("No answer to register_host within %1 ms")
                                  .arg(m_options.registrationTimeout.count()),
                              m_socketOpened ? RelayFailure::Kind::tokenRefused
                                             : RelayFailure::Kind::unreachable);
    });
}

RelayClient::~RelayClient()
{
    // Nothing is reported from here: the owner is already letting go.
    m_scheduleTimer.stop();
    m_registrationTimer.stop();
    m_handshakeTimer.stop();
    m_routeTurnTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void RelayClient::onMessage(const QString &text)
{
    if (m_registered)
        onRelayMessage(text);
    else
        onRegistrationAnswer(text);
}

void RelayClient::onRegistrationAnswer(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QString parseError;
    if (!isJson(utf8, &parseError)) {
        handleConnectionError(QStringLiteral("The answer to register_host is not JSON: ") + parseError,
                              RelayFailure::Kind::version);
        return;
    }
    const auto object = jsontext::parseObject(utf8);
    if (m_route && object && object->value(u"type").toString() == u"route_registered") {
        onRouteRegistered();
        return;
    }
    if (m_route && object && object->value(u"type").toString() == u"error") {
        // A relay of ours knows routes; one that does not can still pair with codes.
        qCCritical(lcRelayClient, "The relay does not keep phones paired: %s",
                   qUtf8Printable(loggableAnswer(text)));
        emit onFailure({RelayFailure::Kind::routesUnsupported, {}});
        disconnectFromRelay();
        return;
    }
    if (!object || !allValuesAreText(*object) || object->value(u"type").toString() != u"host_registered"
        || !object->contains(u"code")) {
        qCCritical(lcRelayClient, "Unexpected response after register_host: %s",
                   qUtf8Printable(loggableAnswer(text)));
        emit onFailure({RelayFailure::Kind::version, {}});
        disconnectFromRelay();
        return;
    }
    const QString code = object->value(u"code").toString();
    m_registrationTimer.stop();
    m_registered = true;
    m_linkClock.start();
    // The link is an ordinary one from now on; a later failure starts a schedule of its own.
    m_schedule.reset();
    m_scheduleTimer.stop();
    m_linkSecret = SealedChannel::makeSecret();
    qCDebug(lcRelayClient, "Registered as host with code %s", qUtf8Printable(code));
    setStatus(Status::registered(code, SealedChannel::secretForLink(m_linkSecret)));
}

void RelayClient::onRelayMessage(const QString &text)
{
    // The relay's own texts come plain at any time; a phone can forge them, which costs it only
    // its own pairing.
    if (const auto object = jsontext::parseObject(text.toUtf8());
        object && allValuesAreText(*object) && object->contains(u"type")) {
        const QString type = object->value(u"type").toString();
        if (type == u"paired" && m_phoneLink == PhoneLink::none) {
            if (m_route)
                takeRoutePhoneInTurn();
            else
                beginHandshake();
            return;
        }
        // A phone waits its turn already: another "paired" says nothing new.
        if (type == u"paired" && m_phoneLink == PhoneLink::waiting)
            return;
        if (type == u"peer_disconnected") {
            if (m_route)
                endRoutePhone(QStringLiteral("the phone left"), false);
            else
                registerAgain(QStringLiteral("the phone left"));
            return;
        }
        if (type == u"error") {
            if (object->contains(u"reason") && m_errorLog.allow())
                qCCritical(lcRelayClient, "Relay error: %s%s", qUtf8Printable(loggableAnswer(text)),
                           qUtf8Printable(heldBackNote(m_errorLog)));
            return;
        }
    }
    onPhoneText(text);
}

void RelayClient::onPhoneText(const QString &text)
{
    switch (m_phoneLink) {
    case PhoneLink::none:
        // Before a phone pairs only the relay speaks.
        return;
    case PhoneLink::waiting:
        if (!m_earlyPhoneText)
            m_earlyPhoneText = text;
        return;
    case PhoneLink::handshake: takeHandshakeText(text); return;
    case PhoneLink::sealed: {
        // Only sealed texts are taken now; anything else is not the phone's to say.
        const auto object = jsontext::parseObject(text.toUtf8());
        if (!object || !object->contains(u"s"))
            return;
        const SealedChannel::Step step = m_channel->take(text);
        if (step.kind == SealedChannel::Step::Kind::refused) {
            registerAgain(SealedChannel::describe(step.refusal));
            return;
        }
        if (const auto event = SessionEvent::decode(step.message.toUtf8()))
            dispatch(*event);
        else
            takeDeviceText(step.message);
        return;
    }
    case PhoneLink::plain:
        if (const auto event = SessionEvent::decode(text.toUtf8()))
            dispatch(*event);
        return;
    }
}

void RelayClient::beginHandshake()
{
    m_phoneLink = PhoneLink::handshake;
    m_linkClock.start();
    m_channel.emplace(SealedChannel::Role::host);
    const std::optional<QString> hello = m_channel->start(m_linkSecret);
    if (!hello) {
        registerAgain(QStringLiteral("no key for the sealed channel could be made"));
        return;
    }
    m_handshakeTimer.start(m_options.handshakeLimit);
    sendNow(*hello);
}

void RelayClient::takeRoutePhoneInTurn()
{
    const qint64 now = m_clock.elapsed();
    if (m_routeHandshakes.take(1, now)) {
        startRoutePhone();
        return;
    }
    m_phoneLink = PhoneLink::waiting;
    m_earlyPhoneText.reset();
    m_routeTurnTimer.start(int(std::max<qint64>(1, m_routeHandshakes.waitFor(1, now))));
}

void RelayClient::startRoutePhone()
{
    m_phoneLink = PhoneLink::none;
    const std::optional<QString> early = std::exchange(m_earlyPhoneText, std::nullopt);
    if (!m_forgottenProof.isEmpty()) {
        answerForgottenPhone();
        return;
    }
    beginHandshake();
    if (early && m_phoneLink == PhoneLink::handshake)
        takeHandshakeText(*early);
}

void RelayClient::takeHandshakeText(const QString &text)
{
    // The phone's first text tells a sealing phone (its hello) from a plain one.
    if (m_channel->state() == SealedChannel::State::greeting) {
        const auto object = jsontext::parseObject(text.toUtf8());
        const bool hello = object && object->value(u"type").toString() == u"seal_hello";
        if (!hello) {
            const auto event = SessionEvent::decode(text.toUtf8());
            if (!m_allowPlainPhones || !event || m_route) {
                registerAgain(QStringLiteral("a phone without the link secret"));
                return;
            }
            m_channel.reset();
            acceptPhone(PhoneLink::plain);
            if (m_phoneLink == PhoneLink::plain)
                dispatch(*event);
            return;
        }
    }
    const SealedChannel::Step step = m_channel->take(text);
    if (step.kind != SealedChannel::Step::Kind::handshake) {
        registerAgain(SealedChannel::describe(step.refusal));
        return;
    }
    if (!step.reply.isEmpty())
        sendNow(step.reply);
    if (m_channel->isOpen())
        acceptPhone(PhoneLink::sealed);
}

void RelayClient::acceptPhone(PhoneLink link)
{
    m_handshakeTimer.stop();
    m_phoneLink = link;
    m_pacing.emplace(nullptr, PhonePacing::Clock(), m_createBudget);
    m_phoneScreensOnly = false;
    qCInfo(lcRelayClient, m_route                     ? "Paired phone reconnected, end-to-end encrypted"
                          : link == PhoneLink::sealed ? "Phone paired, end-to-end encrypted"
                                                      : "Phone paired without end-to-end encryption");
    setStatus(Status::paired());
    if (m_route)
        emit onDeviceSeen(m_deviceID, QString());
    else if (link == PhoneLink::sealed && m_issueDevices)
        issueDevice();
}

void RelayClient::registerAgain(const QString &why)
{
    if (!m_socket)
        return;
    if (m_route) {
        endRoutePhone(why, true);
        return;
    }
    const bool shortPairing = linkWasShort();
    if (m_linkEndedLog.allow())
        qCInfo(lcRelayClient, "Phone link ended (%s); registering again with a new code%s",
               qUtf8Printable(why), qUtf8Printable(heldBackNote(m_linkEndedLog)));
    // A new connection: the relay takes one registration per connection, and the old code and
    // secret must die with the phone that may know them.
    dropConnection();
    m_scheduleTimer.stop();
    if (!shortPairing) {
        m_shortPairings = 0;
        m_schedule.reset();
        attempt(m_address, m_hostToken, false);
        return;
    }
    // Otherwise a relay that answers every registration with a pairing that fails at once would
    // have us register again in a tight loop.
    m_schedule = Schedule{m_address, m_hostToken, m_shortPairings++};
    retryLater();
}

void RelayClient::sendNow(const QString &text)
{
    m_handedBytes += text.size();
    m_socket->sendTextMessage(text);
}

void RelayClient::dispatch(const SessionEvent &event)
{
    if (!m_pacing)
        return;
    switch (deliverWithoutAnswer(event, *m_pacing)) {
    case Delivery::delivered: return;
    case Delivery::refused: answer(EventType::InputRefused, QByteArray(), event.sessionID()); return;
    case Delivery::notMine: break;
    }
    if (endedTabCommand(event))
        return;
    switch (event.type()) {
    case EventType::CreateSession:
        if (const auto created = createWithinPace(*m_pacing))
            answer(EventType::SessionCreated, created->encode());
        break;
    case EventType::SwitchSession:
        if (const auto &id = event.sessionID()) {
            const QString sessionID = *id;
            if (m_onSwitchSession)
                m_onSwitchSession(sessionID);
            answer(EventType::SessionSwitched, sessionID.toUtf8(), sessionID);
            if (const auto screen = currentScreen(sessionID))
                broadcast(*screen);
        }
        break;
    case EventType::ScreensOnly: m_phoneScreensOnly = true; break;
    case EventType::TerminalHistory:
        if (const auto history = historyWithinPace(event, *m_pacing))
            broadcast(*history);
        break;
    default:
        // "ping" and "sessionList" included: a relay phone gets no pong, and its list comes from
        // the application when it pairs.
        break;
    }
}

void RelayClient::answer(EventType type, QByteArray payload, std::optional<QString> sessionID)
{
    broadcast(SessionEvent(quint64(QDateTime::currentMSecsSinceEpoch()), type, std::move(payload),
                           SessionEvent::timestampNow(), std::move(sessionID)));
}

void RelayClient::broadcast(const SessionEvent &event)
{
    if (m_status.kind() != Status::Kind::paired || !m_socket)
        return;
    const auto json = event.encode();
    if (!json) {
        qCCritical(lcRelayClient, "Broadcast error: %s", "the event cannot be written as JSON");
        return;
    }
    enqueue(*json, {}, {});
}

void RelayClient::broadcastEncoded(const QByteArray &json, const QString &replaceKey,
                                   const QString &sessionID)
{
    if (m_status.kind() != Status::Kind::paired || !m_socket)
        return;
    enqueue(json, replaceKey, sessionID);
}

void RelayClient::broadcastOutput(const QByteArray &json, const QString &sessionID)
{
    if (!m_phoneScreensOnly)
        broadcastEncoded(json, {}, sessionID);
}

void RelayClient::enqueue(const QByteArray &json, const QString &replaceKey, const QString &lane)
{
    // Only valid UTF-8 can go out as a text message; it is decoded once, as it leaves.
    if (!QByteArrayView(json).isValidUtf8())
        return;
    m_queue.push({json, lane, replaceKey});
    if (m_queue.bytes() > m_options.outboundHardCapBytes) {
        handleConnectionError(QStringLiteral("More than %1 bytes wait to be sent to the relay")
                                  .arg(m_options.outboundHardCapBytes));
        return;
    }
    pump();
}

// The plain socket's own count is exact. Over TLS it holds only what is not yet encrypted, while
// the encrypted bytes pile up below it; our count of text handed over minus the bytes the socket
// reports written (encrypted ones over TLS) sees those too. That count never exceeds the truth,
// since frame and record headers only add to what is written, so the queue cannot stall on it.
qint64 RelayClient::unsentSocketBytes() const
{
    return m_socket ? std::max(m_socket->bytesToWrite(), m_handedBytes) : 0;
}

void RelayClient::pump()
{
    while (!m_queue.isEmpty() && m_socket && unsentSocketBytes() < m_options.outboundLowWaterBytes) {
        const OutboundQueue::Message next = *m_queue.pop();
        QString text = QString::fromUtf8(next.utf8);
        qint64 bytes = next.utf8.size();
        // Sealed as it leaves, so the counters follow the order the phone reads in.
        if (m_phoneLink == PhoneLink::sealed) {
            std::optional<QString> sealed = m_channel->seal(text);
            if (!sealed)
                continue;
            text = std::move(*sealed);
            bytes = text.size(); // base64 and JSON punctuation: one byte a character
        }
        m_handedBytes += bytes;
        m_socket->sendTextMessage(text);
    }
}

void RelayClient::setStatus(const Status &status)
{
    m_status = status;
    emit onStatusChange(m_status);
}

} // namespace wendlark
