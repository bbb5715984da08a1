#pragma once

#include "SettingsParts.h"

namespace wendlark {

// The font size card: the terminal font's size with a step down and up.
class FontSizeCard : public SettingsCard {
    Q_OBJECT

public:
    explicit FontSizeCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
