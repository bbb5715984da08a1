#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace wendlark {

// The Host names the local server answers to: its own. A page from elsewhere whose name was made
// to resolve to this machine (DNS rebinding) names itself in Host, and is refused before the token
// is looked at. Loopback (127.0.0.0/8, [::1]) and "localhost" are always ours; the port, when
// given, must be the server's.
struct HostAllowList {
    enum class Verdict { allowed, missing, foreign };

    // Beside loopback: the address the server shows a phone and its mDNS name, in any case.
    QStringList ownNames;
    quint16 port = 0;

    Verdict judge(QStringView host) const;
};

} // namespace wendlark
