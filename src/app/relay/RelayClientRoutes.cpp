#include "relay/RelayClient.h"

#include "net/DeviceSecret.h"
#include "relayserver/ControlMessage.h"
#include "relay/DeviceMessage.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

// Phones that stay paired: the device given to a phone that pairs with a code, and the client of
// one device's route, which outlives every phone that joins it, also once the device is
// forgotten, when it tells each phone so.

namespace wendlark {

Q_DECLARE_LOGGING_CATEGORY(lcRelayClient)

void RelayClient::issueDevice()
{
    const QByteArray secret = devicesecret::make();
    if (secret.isEmpty())
        return;
    m_deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored before the phone can use it, so a route waits for it by the time it comes back.
    emit onDeviceIssued(m_deviceID, secret);
    enqueue(devicemessage::credential(m_deviceID, secret), {}, {});
}

void RelayClient::takeDeviceText(const QString &text)
{
    if (const auto name = devicemessage::nameFrom(text); name && !m_deviceID.isEmpty())
        emit onDeviceSeen(m_deviceID, *name);
}

void RelayClient::onRouteRegistered()
{
    m_registrationTimer.stop();
    m_registered = true;
    m_linkClock.start();
    m_schedule.reset();
    m_scheduleTimer.stop();
    m_deviceID = m_route->deviceID;
    m_linkSecret = m_route->linkSecret;
    qCDebug(lcRelayClient, "Waiting for a paired phone on its route");
    setStatus(Status::registered(QString()));
}

void RelayClient::endRoutePhone(const QString &why, bool refuse)
{
    // With no phone on the route there is nothing to end: a relay saying so again and again
    // changes nothing.
    if (!m_socket || (m_phoneLink == PhoneLink::none && !refuse))
        return;
    if (m_linkEndedLog.allow())
        qCInfo(lcRelayClient, "Paired phone's link ended (%s); its route stays", qUtf8Printable(why));
    // Only the refusal goes out before the phone's state: the relay then ends that phone alone.
    if (refuse)
        sendNow(QString::fromUtf8(relaytext::refusePhone));
    m_handshakeTimer.stop();
    m_routeTurnTimer.stop();
    m_earlyPhoneText.reset();
    m_phoneLink = PhoneLink::none;
    m_channel.reset();
    m_pacing.reset();
    m_queue.clear();
    m_phoneScreensOnly = false;
    setStatus(Status::registered(QString()));
}

void RelayClient::answerForgottenPhone()
{
    if (m_linkEndedLog.allow())
        qCInfo(lcRelayClient,
               "A phone came back on the route of a forgotten phone; it is told and refused%s",
               qUtf8Printable(heldBackNote(m_linkEndedLog)));
    // The relay passes the first on to the phone before it acts on the second.
    sendNow(QString::fromUtf8(relaytext::phoneForgotten(m_forgottenProof)));
    sendNow(QString::fromUtf8(relaytext::refusePhone));
}

void RelayClient::forgetDevice()
{
    QWebSocket *socket = m_socket;
    if (socket && m_phoneLink == PhoneLink::sealed && m_channel) {
        // Sealed past the queue, so it is the last text the phone reads from this host; the
        // socket then closes gracefully on its own, so the text is not cut off, and ends with
        // its close or a while later, whichever comes first.
        if (const auto sealed = m_channel->seal(QString::fromUtf8(devicemessage::forgotten()))) {
            socket->sendTextMessage(*sealed);
            m_socket = nullptr;
            socket->disconnect(this);
            socket->setParent(nullptr);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(m_options.handshakeLimit, socket, &QObject::deleteLater);
            socket->close();
        }
    }
    disconnectFromRelay();
}

} // namespace wendlark
