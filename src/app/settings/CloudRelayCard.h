#pragma once

#include "settings/SettingsParts.h"

class QLineEdit;

namespace wendlark {

class CopiedBanner;
class LarkToggle;
class MiddleElidedText;
class RelayAddressBlock;

// The cloud relay's switch, its status, the pairing code while a phone is expected, the address
// of the user's own relay server and, while the relay is on, where a phone reaches it. The relay
// itself is the state's: the card shows it and writes the switch and the address.
class CloudRelayCard : public SettingsCard {
    Q_OBJECT

public:
    // A host name that is plainly an example: one under a reserved name cannot lead anywhere
    // when typed as it stands.
    static constexpr const char *relayServerPlaceholder = "relay.your-server.example";

    explicit CloudRelayCard(LarkState &state, QWidget *parent = nullptr);

private:
    QWidget *makeHeader();
    QWidget *makeStatusRow();
    QWidget *makeRelayServerBlock();
    QWidget *makeCodeSection();
    void applyTheme();
    void showStatus();
    void showRelayServerURL();
    void showRelayEnabled();

    LarkToggle *m_toggle = nullptr;
    SettingsDot *m_statusDot = nullptr;
    SettingsText *m_statusText = nullptr;
    QLineEdit *m_relayServerField = nullptr;
    QWidget *m_codeSection = nullptr;
    MiddleElidedText *m_code = nullptr;
    CopiedBanner *m_codeBanner = nullptr;
    QWidget *m_addressSection = nullptr;
};

} // namespace wendlark
