#pragma once

#include "SettingsParts.h"

namespace wendlark {

// The cloud relay's switch, status, pairing code, relay server and tunnel address.
class CloudRelayCard : public SettingsCard {
    Q_OBJECT

public:
    explicit CloudRelayCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
