#pragma once

#include <QString>

namespace wendlark {

// One session as the daemon lists it. `created` is the daemon's own text (ISO 8601 UTC);
// the app passes it through without interpreting it. `directory` is the shell's (or its
// foreground program's) working directory as the system reports it; empty when not known.
struct DaemonSessionInfo {
    QString id;
    QString created;
    QString title;
    bool alive = false;
    QString directory;

    friend bool operator==(const DaemonSessionInfo &, const DaemonSessionInfo &) = default;
};

} // namespace wendlark
