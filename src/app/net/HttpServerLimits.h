#pragma once

#include <QtGlobal>

#include <chrono>

namespace wendlark {

// The bounds that keep one peer from taking the server's memory, descriptors or attention. Both
// servers of remote access use the defaults; tests shorten the waits.
struct HttpServerLimits {
    // Request line and headers together; past this a request is answered 431.
    qsizetype maxHeaderBytes = 16 * 1024;
    // Our routes take no bodies worth keeping; past this a request is answered 413.
    qsizetype maxBodyBytes = 16 * 1024;
    // From accepting (or from the previous answer on a kept-alive connection) to a whole request.
    std::chrono::milliseconds headerTimeout{10'000};
    // Open TCP connections of every kind, plain and upgraded; further ones get a short 503 and
    // are closed at once, so a flood never holds more descriptors than this.
    int maxConnections = 128;
    // Open connections from one address, so one peer cannot take every slot; its further ones
    // are refused at once, never let in at the cost of its own.
    int maxConnectionsPerAddress = 32;
    // Connections accepted in one turn of the event loop; the rest wait in the system's backlog
    // for the next turn, so peers that reconnect as soon as they are cut never hold the thread.
    int acceptBatch = 64;
    // Loopback peers are this machine and go free of the per-address rule by default: behind a
    // tunnel every phone arrives from the tunnel tool on loopback. A server that no tunnel feeds
    // counts loopback as one peer like any other.
    bool loopbackIsOnePeer = false;
    // A connection whose descriptor comes within this many of the soft descriptor limit is closed
    // at once: the panel, a tab and a settings file must still get theirs.
    int descriptorReserve = 96;
    // Refusals are logged once per this long, with their count, however many come.
    std::chrono::milliseconds refusalLogInterval{5'000};
    int listenBacklog = 256;

    // A TLS connection must send its hello within this long of being accepted, and finish its
    // handshake within this long of the handshake's start, or it is dropped and its slot freed.
    std::chrono::milliseconds tlsHandshakeTimeout{5'000};
    // Handshakes under way at once, in total (a connection that has sent nothing is in none: it
    // costs no work) and from one client address (its silent ones and those waiting included).
    // A newcomer from an address at its bound is refused at once. Past the total bound a hello
    // waits its turn, and the next turn goes to the client with the fewest under way. No
    // handshake under way is ever cut short to let another in.
    int maxHandshakes = 64;
    int maxHandshakesPerAddress = 16;

    // Unsent answers past this stop reading the connection until they drain below it, so a peer
    // that pipelines requests without reading the answers holds at most about this much of ours.
    qint64 outputHighWaterBytes = 256 * 1024;
    // Over that bound this long, the peer is taken as not reading and the connection is closed.
    std::chrono::milliseconds outputStallTimeout{5'000};

    // Frames we send are cut to this size; a phone's browser reassembles them.
    quint64 outgoingFrameBytes = 16384;
    // A long paste arrives as one large message and must not be lost.
    quint64 maxIncomingMessageBytes = 1024 * 1024;
    quint64 maxIncomingFrameBytes = 1024 * 1024;
    std::chrono::milliseconds pingInterval{30'000};
    // After our close frame, how long the peer has to answer before the socket is dropped.
    std::chrono::milliseconds closeTimeout{15'000};

    // Messages wait in our own queue until the socket's unsent bytes fall below this, so a newer
    // snapshot can still replace a waiting one.
    qint64 outboundLowWaterBytes = 64 * 1024;
    // Past this many waiting bytes the peer is taken as gone and the connection is dropped. It
    // must hold a whole replay of the event log (8 MiB of payload, base64 and JSON around it).
    qint64 outboundHardCapBytes = 32 * 1024 * 1024;
};

} // namespace wendlark
