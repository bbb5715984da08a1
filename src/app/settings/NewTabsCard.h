#pragma once

#include "settings/SettingsCard.h"

namespace wendlark {

class LarkToggle;

// Where a new tab starts: the switch that makes it start in the active tab's directory (on by
// default) rather than in the home folder. It shows the preferences store's value, which it alone
// changes from here.
class NewTabsCard : public SettingsCard {
    Q_OBJECT

public:
    explicit NewTabsCard(PreferencesStore &preferences, QWidget *parent = nullptr);

    LarkToggle *toggle() const { return m_toggle; }

private:
    LarkToggle *m_toggle;
};

} // namespace wendlark
