#include "settings/RelayStatusLook.h"

namespace wendlark {

RelayStatusLook relayStatusLook(const RelayStatus &status)
{
    switch (status.kind()) {
    case RelayStatus::Kind::waitingForCode:
        return {&LarkTheme::accent, QStringLiteral("Share this code in the mobile app")};
    case RelayStatus::Kind::connecting:
        return {&LarkTheme::dotAttn, QStringLiteral("Connecting…")};
    case RelayStatus::Kind::paired:
        return {&LarkTheme::dotLive, QStringLiteral("Connected")};
    case RelayStatus::Kind::disconnected:
        break;
    }
    return {&LarkTheme::dotDead, QStringLiteral("Disconnected")};
}

SettingsDot *statusDot(LarkState &state, const RelayStatus &status, QWidget *parent)
{
    return new SettingsDot(state, statusDotDiameter, relayStatusLook(status).dotColor, parent);
}

} // namespace wendlark
