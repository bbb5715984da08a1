#pragma once

#include "relayserver/RelayServer.h"

#include "net/WebSocketConnection.h"

#include <QTimer>
#include <QUuid>

#include <optional>

namespace wendlark {

// One upgraded connection's place in the protocol. A child of its socket, so it and its timers
// end with the socket and no callback outlives either.
struct RelayServer::Connection : QObject {
    explicit Connection(WebSocketConnection *peer) : QObject(peer), socket(peer) {}

    WebSocketConnection *const socket;
    // Replaced by the registry's id once the connection registers or pairs.
    QUuid id = QUuid::createUuid();
    // Set once the connection has a role; from then on nothing it sends is read.
    std::optional<QString> code;
    bool mayRegister = false;
    // Set when the relay itself ends the connection: what the peer sends while the close
    // handshake runs is not read, so a connection shut for guessing cannot pair on its way out.
    bool closing = false;
    // The phone's side of a pair, whose texts must not pass for the relay's own.
    bool isPhone = false;
    // Set once the connection holds a route as its host or joined one as a phone.
    std::optional<QString> route;
    bool isRouteHost = false;
    bool imitationLogged = false;
    // The client it speaks for, as the per-client limits count it.
    QString client;
    int failedPairings = 0;
    QTimer roleTimer;
    QTimer expiryTimer;
};

} // namespace wendlark
