#pragma once

#include "SettingsParts.h"

namespace wendlark {

// The application's actions: the shortcuts list, about, feedback and quit.
class SettingsFooterCard : public SettingsCard {
    Q_OBJECT

public:
    explicit SettingsFooterCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
