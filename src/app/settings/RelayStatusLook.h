#pragma once

#include "base/LarkStateTypes.h"
#include "settings/SettingsParts.h"

namespace wendlark {

// How the cloud relay card shows a relay status: the colour of its dot and its line of text.
struct RelayStatusLook {
    ThemeColor dotColor;
    QString text;
};

RelayStatusLook relayStatusLook(const RelayStatus &status);

inline constexpr qreal statusDotDiameter = 5;

// The status's dot, 5 by 5, in its colour.
SettingsDot *statusDot(LarkState &state, const RelayStatus &status, QWidget *parent = nullptr);

} // namespace wendlark
