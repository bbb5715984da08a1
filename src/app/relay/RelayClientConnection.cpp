#include "relay/RelayClient.h"

#include "relayserver/ControlMessage.h"
#include "relay/RelayAddress.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

// The link to the relay itself: each attempt, the certificate the user trusts, what a failed
// attempt says of the relay, and the schedule of waits that brings the link back.

namespace wendlark {

Q_DECLARE_LOGGING_CATEGORY(lcRelayClient)

namespace {

// Addresses are logged without their query, where a token may ride.
QString withoutQuery(const QString &address)
{
    const qsizetype query = address.indexOf(u'?');
    return query < 0 ? address : address.left(query);
}

} // namespace


QString RelayClient::normalizedAddress(const QString &address)
{
    QString result;
    if (address.startsWith(u"https://"))
        result = QStringLiteral("wss://") + address.mid(8);
    else if (address.startsWith(u"http://"))
        result = QStringLiteral("ws://") + address.mid(7);
    else if (address.startsWith(u"ws://") || address.startsWith(u"wss://"))
        result = address;
    else
        result = QStringLiteral("wss://") + address;
    if (!result.endsWith(u'/'))
        result += u'/';
    return result;
}

void RelayClient::connectTo(const QString &address, const QString &hostToken)
{
    if (!m_socket)
        m_shortPairings = 0;
    attempt(address, hostToken, false);
}

RelayClient::Attempt RelayClient::attempt(const QString &address, const QString &hostToken,
                                          bool fromSchedule)
{
    if (m_socket) {
        qCDebug(lcRelayClient, "Already connected or connecting");
        return Attempt::alreadyConnected;
    }
    m_isManualDisconnect = false;
    ++m_epoch;
    if (!fromSchedule) {
        m_address = address;
        m_hostToken = hostToken;
    }
    setStatus(Status::connecting());

    const std::optional<QUrl> valid = relayWebSocketURL(address);
    if (!valid) {
        qCCritical(lcRelayClient, "Invalid relay URL: %s", qUtf8Printable(withoutQuery(address)));
        setStatus(Status::disconnected());
        return Attempt::invalidAddress;
    }
    QUrl url = *valid;
    if (!hostToken.isEmpty()) {
        QUrlQuery query(url);
        // Encoded whole, so that no character of the token is read as a delimiter or an escape.
        query.addQueryItem(QString::fromLatin1(relaytext::hostTokenParameter),
                           QString::fromLatin1(QUrl::toPercentEncoding(hostToken)));
        url.setQuery(query);
    }
    if (m_connectingLog.allow())
        qCInfo(lcRelayClient, "Connecting to relay at %s%s",
               qUtf8Printable(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
               qUtf8Printable(heldBackNote(m_connectingLog)));

    m_attemptFromSchedule = fromSchedule;
    m_registered = false;
    m_socketOpened = false;
    m_refusedCertificate.clear();
    m_handedBytes = 0;
    // Qt's default TLS configuration holds the system's certificate authorities; a certificate
    // they do not vouch for ends the attempt as a connection error.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(maxIncomingTextBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxIncomingTextBytes));
    connect(socket, &QWebSocket::connected, this, &RelayClient::onSocketConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &RelayClient::onMessage);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &bytes) { onMessage(QString::fromUtf8(bytes)); });
    connect(socket, &QWebSocket::bytesWritten, this, [this](qint64 written) {
        m_handedBytes = std::max<qint64>(0, m_handedBytes - written);
        pump();
    });
    connect(socket, &QWebSocket::sslErrors, this,
            [this, socket](const QList<QSslError> &errors) { onSslErrors(socket, errors); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket] { handleConnectionError(socket->errorString(), failureKind(*socket)); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        handleConnectionError(socket->closeReason().isEmpty()
                                  ? QStringLiteral("The relay closed the connection (code %1)")
                                        .arg(int(socket->closeCode()))
                                  : socket->closeReason(),
                              failureKind(*socket));
    });
    m_registrationTimer.start(m_options.registrationTimeout);
    socket->open(url);
    return Attempt::started;
}

void RelayClient::onSslErrors(QWebSocket *socket, const QList<QSslError> &errors)
{
    if (socket != m_socket || errors.isEmpty())
        return;
    // A certificate the user trusts by its fingerprint pins that one certificate: every error
    // must be about it, so no other certificate slips through beside it.
    const QSslCertificate presented = errors.first().certificate();
    const auto fingerprintOf = [](const QSslCertificate &certificate) {
        return certificate.isNull()
                 ? QString()
                 : QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
    };
    const QString fingerprint = fingerprintOf(presented);
    const bool trusted = !fingerprint.isEmpty() && fingerprint == m_trustedCertificate
                      && std::all_of(errors.begin(), errors.end(), [&](const QSslError &error) {
                             return fingerprintOf(error.certificate()) == fingerprint;
                         });
    if (trusted) {
        qCInfo(lcRelayClient, "The relay presents the certificate the user trusts");
        socket->ignoreSslErrors(errors);
        return;
    }
    m_refusedCertificate = fingerprint;
}

RelayFailure::Kind RelayClient::failureKind(const QWebSocket &socket) const
{
    if (!m_refusedCertificate.isEmpty())
        return RelayFailure::Kind::certificateUntrusted;
    // The relay took the connection and let it go without a registration.
    if (m_socketOpened)
        return RelayFailure::Kind::tokenRefused;
    // A refused upgrade: something speaks HTTP there, and says no.
    static const QRegularExpression status(QStringLiteral("http status code: (\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const auto match = status.match(socket.errorString()); match.hasMatch()) {
        const int code = match.captured(1).toInt();
        return code == 401 || code == 403 ? RelayFailure::Kind::tokenRefused
                                          : RelayFailure::Kind::version;
    }
    // Qt reports every other failed upgrade as a refused connection, told apart by its text.
    if (socket.errorString().contains(u"processHandshake"))
        return RelayFailure::Kind::version;
    return RelayFailure::Kind::unreachable;
}

void RelayClient::onSocketConnected()
{
    m_socketOpened = true;
    if (!m_socket)
        return;
    m_socket->sendTextMessage(QString::fromUtf8(m_route ? relaytext::registerRoute(m_route->name)
                                                        : relaytext::registerHost.toByteArray()));
}

void RelayClient::handleConnectionError(const QString &description, RelayFailure::Kind kind)
{
    if (m_isManualDisconnect || !m_socket)
        return;
    if (m_errorLog.allow())
        qCCritical(lcRelayClient, "Relay connection error: %s%s", qUtf8Printable(description),
                   qUtf8Printable(heldBackNote(m_errorLog)));
    // A link that was up and broke is no failure to join.
    if (!m_registered)
        emit onFailure(
            {kind, kind == RelayFailure::Kind::certificateUntrusted ? m_refusedCertificate : QString()});
    const bool scheduleGoesOn = m_attemptFromSchedule && !m_registered && m_schedule;
    const bool shortLink = m_registered && linkWasShort();
    dropConnection();
    if (!scheduleGoesOn) {
        m_scheduleTimer.stop();
        // A relay that ends every link as soon as it is up is waited for ever longer too.
        if (!shortLink)
            m_shortPairings = 0;
        m_schedule = Schedule{m_address, m_hostToken, shortLink ? m_shortPairings++ : 0};
    }
    retryLater();
}

bool RelayClient::linkWasShort() const
{
    return m_linkClock.isValid() && m_linkClock.elapsed() < qint64(m_options.shortPairing.count());
}

void RelayClient::retryLater()
{
    // The report comes after this step, and the next attempt's wait starts after the report.
    const quint64 epoch = m_epoch;
    QTimer::singleShot(0, this, [this, epoch] {
        if (epoch != m_epoch)
            return;
        setStatus(Status::disconnected());
        if (epoch != m_epoch || m_isManualDisconnect || m_socket || !m_schedule)
            return;
        m_scheduleTimer.start(reconnectDelay(m_schedule->nextDelay));
    });
}

std::chrono::milliseconds RelayClient::reconnectDelay(std::size_t attempt) const
{
    const auto &delays = m_options.reconnectDelays;
    if (delays.empty())
        return std::chrono::milliseconds(0);
    return delays[std::min(attempt, delays.size() - 1)];
}

void RelayClient::onScheduleTimer()
{
    if (!m_schedule)
        return;
    ++m_schedule->nextDelay;
    const Schedule schedule = *m_schedule;
    // No link of our own: another is up or on its way, and its own end starts a schedule when
    // it fails; or the address is no address, which no wait mends.
    if (attempt(schedule.address, schedule.hostToken, true) != Attempt::started)
        m_schedule.reset();
}

void RelayClient::disconnectFromRelay()
{
    m_isManualDisconnect = true;
    m_scheduleTimer.stop();
    m_schedule.reset();
    dropConnection();
    const quint64 epoch = m_epoch;
    QTimer::singleShot(0, this, [this, epoch] {
        if (epoch == m_epoch)
            setStatus(Status::disconnected());
    });
}

void RelayClient::dropConnection()
{
    m_registrationTimer.stop();
    if (QWebSocket *socket = m_socket) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_handshakeTimer.stop();
    m_routeTurnTimer.stop();
    m_earlyPhoneText.reset();
    m_phoneLink = PhoneLink::none;
    m_channel.reset();
    m_pacing.reset();
    m_linkSecret.clear();
    m_linkClock.invalidate();
    m_queue.clear();
    m_handedBytes = 0;
    m_registered = false;
}

} // namespace wendlark
