#pragma once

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
                         [this](const QString &text) {
                             if (auto event = SessionEvent::decode(text.toUtf8()))
                                 events.append(*event);
                             else
                                 undecodable.append(text);
                         });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        // A refused connection ends in an error without ever having been connected.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket, [this] {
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

    void send(EventType type, const QByteArray &payload = {},
              const std::optional<QString> &sessionID = std::nullopt)
    {
        const SessionEvent event(quint64(QDateTime::currentMSecsSinceEpoch()), type, payload,
                                 SessionEvent::timestampNow(), sessionID);
        socket.sendTextMessage(QString::fromUtf8(*event.encode()));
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
        return serveUntil([&] { return std::any_of(events.cbegin(), events.cend(), match); },
                          timeoutMs);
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
    QList<SessionEvent> events;
    QStringList undecodable;
    bool closed = false;
};

} // namespace wendlark::test
