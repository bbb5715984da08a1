#pragma once

#include <QString>

namespace wendlark {

// Why the tunnel tool could not be launched, in the terms the user can act on: the program that
// was looked for, and whether there is anything at all under that name.
struct TunnelFailure {
    // The program path the launch used, as the path rule gave it (it may be empty).
    QString program;
    // Nothing under that name; else something is there that did not start.
    bool missing = false;
    // The system's description of the failed launch.
    QString description;

    friend bool operator==(const TunnelFailure &, const TunnelFailure &) = default;
};

} // namespace wendlark
