#pragma once

#include "SettingsParts.h"

namespace wendlark {

// The accent colour card: the current accent, the preset swatches and the custom colour.
class AccentColorCard : public SettingsCard {
    Q_OBJECT

public:
    explicit AccentColorCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
