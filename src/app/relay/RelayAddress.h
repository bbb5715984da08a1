#pragma once

#include <QString>

namespace wendlark {

// The relay server address the user typed, as the relay uses and the settings show it: spaces and
// tabs removed from both ends, line breaks kept (they are part of what was typed). Empty means
// the relay of our own behind the tunnel.
QString trimmedRelayAddress(const QString &typed);

} // namespace wendlark
