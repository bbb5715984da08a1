#pragma once

#include "SettingsParts.h"

namespace wendlark {

// The local phone address with its QR code, or why there is none.
class RemoteConnectionCard : public SettingsCard {
    Q_OBJECT

public:
    explicit RemoteConnectionCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
