#pragma once

#include <QString>

namespace wendlark {

// One session as the daemon lists it. `created` is the daemon's own text (ISO 8601 UTC);
// the app passes it through without interpreting it.
struct DaemonSessionInfo {
    QString id;
    QString created;
    QString title;
    bool alive = false;

    friend bool operator==(const DaemonSessionInfo &, const DaemonSessionInfo &) = default;
};

} // namespace wendlark
