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
    // Failed pairings answered relay-wide per window; past that, pairing attempts are refused
    // without a lookup (the connection is closed, no answer) until the window has passed.
    int maxFailedPairingsPerWindow = 30;
    std::chrono::milliseconds failureWindow{60 * 1000};
    // A connection without a role that sends nothing for this long is closed.
    std::chrono::milliseconds roleTimeout{120 * 1000};
    HttpServerLimits http;
};

} // namespace wendlark
