#pragma once

#include "net/SealedChannel.h"
#include "remote/SessionEvent.h"
#include "remote/TerminalScreenPayload.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace wendlark::test {

// A failure bound for waits on loopback traffic and a real shell, not a timing claim.
constexpr int kPhoneWaitMs = 10000;

inline bool serveUntil(const std::function<bool()> &done, int timeoutMs = kPhoneWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(1);
    }
    return true;
}

// A phone as the server sees one: Qt's WebSocket client, every event it receives kept in order.
class Phone {
public:
    Phone()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { take(text); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        // A refused connection ends in an error without ever having been connected.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
                         [this] {
            if (socket.state() == QAbstractSocket::UnconnectedState)
                closed = true;
        });
    }

    bool open(const QUrl &url, const QString &origin = {})
    {
        QNetworkRequest request(url);
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin.toUtf8());
        socket.open(request);
        return serveUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; })
            && !closed;
    }

    // Through a relay: on "paired" the phone proves `secret` over the sealed channel; from then on
    // what it sends is sealed and what it gets is opened. Refusals land in `undecodable`.
    void sealWith(const QByteArray &secret)
    {
        m_secret = secret;
        channel.emplace(SealedChannel::Role::phone);
    }

    void send(EventType type, const QByteArray &payload = {},
              const std::optional<QString> &sessionID = std::nullopt)
    {
        const SessionEvent event(quint64(QDateTime::currentMSecsSinceEpoch()), type, payload,
                                 SessionEvent::timestampNow(), sessionID);
        const QString text = QString::fromUtf8(*event.encode());
        socket.sendTextMessage(channel && channel->isOpen() ? *channel->seal(text) : text);
    }

    qsizetype count(EventType type) const
    {
        return std::count_if(events.cbegin(), events.cend(),
                             [type](const SessionEvent &e) { return e.type() == type; });
    }

    // The marker: a ping, answered to this phone only, after everything the server did for the
    // messages sent before it.
    bool roundTrip()
    {
        const qsizetype pongs = count(EventType::Pong);
        send(EventType::Ping);
        return serveUntil([&] { return count(EventType::Pong) > pongs; });
    }

    bool waitFor(const std::function<bool(const SessionEvent &)> &match, int timeoutMs = kPhoneWaitMs)
    {
        return serveUntil([&] { return std::any_of(events.cbegin(), events.cend(), match); }, timeoutMs);
    }

    static QString screenText(const SessionEvent &event)
    {
        const auto screen = TerminalScreenPayload::decode(event.payload());
        if (!screen)
            return {};
        QStringList lines;
        for (const ScreenLine &line : screen->lines)
            lines.append(line.text);
        return lines.join(u'\n');
    }

    QWebSocket socket;
    std::optional<SealedChannel> channel;
    QList<SessionEvent> events;
    QStringList undecodable;
    bool closed = false;

private:
    void take(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // The relay's own texts stay plain.
        const QByteArray paired = R"({"type":"paired"})";
        const bool control = utf8 == paired || utf8 == R"({"type":"peer_disconnected"})"
                          || utf8.startsWith(R"({"type":"error")");
        if (channel && channel->state() == SealedChannel::State::idle && utf8 == paired) {
            undecodable.append(text);
            socket.sendTextMessage(*channel->start(m_secret));
            return;
        }
        if (channel && channel->state() != SealedChannel::State::idle && !control) {
            const SealedChannel::Step step = channel->take(text);
            if (step.kind == SealedChannel::Step::Kind::handshake && !step.reply.isEmpty())
                socket.sendTextMessage(step.reply);
            if (step.kind == SealedChannel::Step::Kind::refused)
                undecodable.append(SealedChannel::describe(step.refusal));
            if (step.kind != SealedChannel::Step::Kind::message)
                return;
            if (auto event = SessionEvent::decode(step.message.toUtf8()))
                events.append(*event);
            return;
        }
        if (auto event = SessionEvent::decode(text.toUtf8()))
            events.append(*event);
        else
            undecodable.append(text);
    }

    QByteArray m_secret;
};

} // namespace wendlark::test
