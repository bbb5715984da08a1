#pragma once

#include "SettingsParts.h"

namespace wendlark {

// One row that copies an invitation to the clipboard.
class InviteCard : public SettingsCard {
    Q_OBJECT

public:
    explicit InviteCard(LarkState *state, QWidget *parent = nullptr);
};

} // namespace wendlark
