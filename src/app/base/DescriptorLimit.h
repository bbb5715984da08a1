#pragma once

#include <QtGlobal>

namespace wendlark {

// The process's descriptor limit: every connection, tab, pipe and file of the app holds one.
struct DescriptorLimit {
    // Raises the soft limit to the hard one, as the daemon does, so a flood of connections meets
    // the servers' own caps long before the system's; the soft limit in effect afterwards.
    static qint64 raiseToHard();
    // The soft limit now; a very large number when there is none.
    static qint64 soft();

    // While one lives, the soft limit is the one the process was started with, so that a child
    // started meanwhile (posix_spawn sets no limits) gets the usual limit, as the daemon's shells
    // must: programs that use select() or walk every descriptor assume it.
    class AsGiven {
    public:
        AsGiven();
        ~AsGiven();
        AsGiven(const AsGiven &) = delete;
        AsGiven &operator=(const AsGiven &) = delete;

    private:
        bool m_lowered = false;
    };
};

} // namespace wendlark
