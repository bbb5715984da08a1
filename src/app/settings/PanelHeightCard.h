#pragma once

#include "SettingsParts.h"

namespace wendlark {

// The panel height slider and the launch at login switch.
class PanelHeightCard : public SettingsCard {
    Q_OBJECT

public:
    explicit PanelHeightCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
