#pragma once

#include "net/HttpServerLimits.h"

#include <chrono>

namespace wendlark {

// What keeps a relay that the internet can reach from handing anyone a shell by guessing, and
// from being held open by connections that never take a role. Tests shorten the times.
struct RelayServerLimits {
    // A code that no phone has presented within this time is withdrawn, and its host's
    // connection closed so that the host registers afresh.
    std::chrono::milliseconds codeLifetime{10 * 60 * 1000};
    // A connection is closed after this many failed pairings.
    int maxFailedPairingsPerConnection = 5;
    // Failed pairings answered to one client address per window; past that, that client's
    // pairing attempts are refused without a lookup (the connection is closed, no answer) until
    // its failures have left the window. Well below the relay-wide bound, so one client alone
    // never reaches that.
    int maxFailedPairingsPerAddress = 10;
    // Failed pairings answered relay-wide per window; past that, attempts from client addresses
    // with a failure in the window are refused the same way, and everyone else is still answered.
    int maxFailedPairingsPerWindow = 30;
    // Open connections without a role from one client address; a newer one past this ends the
    // oldest, so a client holds few slots and still gets a fresh connection through. At the
    // server's cap, connections without a role give way to newcomers, those of the client
    // holding the most first (see HttpServer), so they never keep a desktop or a phone out.
    int maxRoleLessPerAddress = 8;
    std::chrono::milliseconds failureWindow{60 * 1000};
    // Phones of one client address that the host of a route refused per window; past that, that
    // client's phones are refused on that route at once, and every other client still joins.
    int maxRefusalsPerRouteClient = 5;
    // A connection that has neither registered nor paired this long after it was accepted is
    // cut off, whatever it sent meanwhile: nothing it sends moves the deadline, failed pairings
    // included, so its tries at a code all fall within this time. Otherwise one text a minute
    // would hold a slot for ever, and a page the user opened could keep every phone out.
    std::chrono::milliseconds roleTimeout{5 * 1000};
    HttpServerLimits http;
};

} // namespace wendlark
