#pragma once

#include "settings/SettingsCard.h"

namespace wendlark {

class CopiedBanner;
class LarkState;

// One row that copies an invitation to the clipboard: a sentence that recommends Wendlark and,
// when the product's web site is configured, gives its address.
class InviteCard : public SettingsCard {
    Q_OBJECT

public:
    explicit InviteCard(LarkState &state, QWidget *parent = nullptr);

private:
    LarkState &m_state;
    void inviteFriend();

    CopiedBanner *m_banner;
};

} // namespace wendlark
