#pragma once

#include <QString>

namespace wendlark {

// Why the last attempt to join a relay failed, in the terms the user can act on.
struct RelayFailure {
    enum class Kind {
        // The relay's certificate is vouched for neither by the system's authorities nor by the
        // fingerprint the user trusts.
        certificateUntrusted,
        // The relay took the connection but not this computer as host: its host token is missing
        // or wrong.
        tokenRefused,
        // No connection: nothing listens there, the name does not resolve, or the network is down.
        unreachable,
        // Something answers there, but not as a relay of this version does.
        version,
        // The relay pairs with codes but answers a standing registration with an error: it
        // cannot keep phones paired.
        routesUnsupported,
    };

    Kind kind = Kind::unreachable;
    // For an untrusted certificate: its SHA-256 fingerprint, lower-case hex without separators.
    QString certificateFingerprint;

    friend bool operator==(const RelayFailure &, const RelayFailure &) = default;
};

} // namespace wendlark
