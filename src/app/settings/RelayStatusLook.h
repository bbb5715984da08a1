#pragma once

#include "base/LarkStateTypes.h"
#include "relay/RelayFailure.h"
#include "relay/TunnelFailure.h"
#include "settings/SettingsDot.h"

#include <optional>

namespace wendlark {

// How the cloud relay card shows a relay status: the colour of its dot and its line of text.
struct RelayStatusLook {
    ThemeColor dotColor;
    QString text;
};

RelayStatusLook relayStatusLook(const RelayStatus &status);
// The same while the embedded relay's tunnel tool could not be launched: no phone can reach that
// relay, so a relay that is still connecting or waits for a code says why instead.
RelayStatusLook relayStatusLook(const RelayStatus &status, const std::optional<TunnelFailure> &tunnel);

// What the card says in place of the tunnel's address when its tool could not be launched: a
// line of explanation, and the program path it names (empty when there is none to show).
struct TunnelFailureLook {
    QString text;
    QString path;
};

TunnelFailureLook tunnelFailureLook(const TunnelFailure &failure);

// Why the relay could not be joined, in one line.
QString relayFailureText(const RelayFailure &failure);

// A SHA-256 fingerprint as lower-case hex, shown as the relay prints it: upper-case byte pairs
// joined by colons, eight pairs a line.
QString fingerprintText(const QString &hex);

inline constexpr qreal statusDotDiameter = 5;

// The status's dot, 5 by 5, in its colour.
SettingsDot *statusDot(PreferencesStore &preferences, const RelayStatus &status,
                       QWidget *parent = nullptr);

} // namespace wendlark
