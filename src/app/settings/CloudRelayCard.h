#pragma once

#include "settings/SettingsCard.h"
#include "settings/SettingsDot.h"
#include "views/controls/ThemeLabel.h"

class QLineEdit;

namespace wendlark {

class CopiedBanner;
class FlatButton;
class LarkState;
class LarkToggle;
class MiddleElidedText;
class QrCodeView;
class RelayAddressBlock;

// The cloud relay's switch, its status, whether plain phones are let in, the pairing code while a
// phone is expected with the link (and its QR code) that opens the page already paired, the
// address of the user's own relay server with its host token (masked until revealed), why the
// last attempt to join failed and, while the relay is on, where a phone reaches it. The relay
// itself is the state's: the card shows it and writes the switch and the address.
class CloudRelayCard : public SettingsCard {
    Q_OBJECT

public:
    // A host name that is plainly an example: one under a reserved name cannot lead anywhere
    // when typed as it stands.
    static constexpr const char *relayServerPlaceholder = "relay.your-server.example";
    static constexpr int relayQrSide = 150;

    explicit CloudRelayCard(LarkState &state, QWidget *parent = nullptr);

private:
    LarkState &m_state;
    QWidget *makeHeader();
    QWidget *makeStatusRow();
    QWidget *makeRelayServerBlock();
    QWidget *makeHostTokenRow(QWidget *parent);
    // The address field and the host token field together, as the relay joins them; stored when
    // the user finishes an edit in either (Return or leaving the field), which reconnects.
    void storeRelayServerURL();
    void showHostToken(bool revealed);
    QWidget *makePlainPhonesRow();
    QWidget *makeCodeSection();
    QWidget *makeLinkPart(QWidget *parent);
    void applyTheme();
    void showStatus();
    void showRelayServerURL();
    void showRelayEnabled();

    LarkToggle *m_toggle = nullptr;
    SettingsDot *m_statusDot = nullptr;
    ThemeLabel *m_statusText = nullptr;
    QLineEdit *m_relayServerField = nullptr;
    QLineEdit *m_hostTokenField = nullptr;
    FlatButton *m_revealButton = nullptr;
    ThemeLabel *m_revealText = nullptr;
    QWidget *m_codeSection = nullptr;
    MiddleElidedText *m_code = nullptr;
    CopiedBanner *m_codeBanner = nullptr;
    LarkToggle *m_plainToggle = nullptr;
    QWidget *m_linkPart = nullptr;
    MiddleElidedText *m_link = nullptr;
    CopiedBanner *m_linkBanner = nullptr;
    QrCodeView *m_qrCode = nullptr;
    ThemeLabel *m_pairingText = nullptr;
    QWidget *m_addressSection = nullptr;
};

} // namespace wendlark
