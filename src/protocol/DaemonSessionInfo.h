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
    // The name of the program in the terminal's foreground (the kernel's short name of it), read
    // when the list is made; empty while the shell itself is in the foreground, or when unknown.
    QString program;

    friend bool operator==(const DaemonSessionInfo &, const DaemonSessionInfo &) = default;
};

} // namespace wendlark
