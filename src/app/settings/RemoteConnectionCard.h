#pragma once

#include "settings/SettingsCard.h"
#include "settings/SettingsDot.h"
#include "views/controls/ThemeLabel.h"

class QHBoxLayout;

namespace wendlark {

class CopiedBanner;
class LarkState;
class LarkToggle;
class MiddleElidedText;
class QrCodeView;

// The switch that lets a phone on this network in; while it is on, the local phone address with a
// copy button, its QR code for a phone's camera and a button that opens it in the browser (and a
// line when the kept port was taken, so the address changed); or, while there is no address, a
// line that says so. The header's dot tells whether the phone server runs, which it may do
// without an address a phone can reach.
class RemoteConnectionCard : public SettingsCard {
    Q_OBJECT

public:
    static constexpr int qrRowSpacing = 16;

    explicit RemoteConnectionCard(LarkState &state, QWidget *parent = nullptr);

private:
    LarkState &m_state;
    QWidget *makeHeader();
    struct SwitchRow {
        QWidget *line;
        LarkToggle *toggle;
        ThemeLabel *note;
    };
    // A titled switch bound to `owner`'s bool `property`, with a wrapped note under it.
    SwitchRow makeLabelledSwitch(const QString &text, const QString &noteText, QObject *owner,
                                 const char *property, const QString &name);
    QWidget *makeSwitchRow();
    QWidget *makeNotificationRow();
    QWidget *makeAddressSection();
    QWidget *makeUnavailableSection();
    void refresh();

    SettingsDot *m_headerDot = nullptr;
    LarkToggle *m_toggle = nullptr;
    ThemeLabel *m_switchNote = nullptr;
    ThemeLabel *m_movedNote = nullptr;
    QWidget *m_addressSection = nullptr;
    QWidget *m_unavailableSection = nullptr;
    MiddleElidedText *m_address = nullptr;
    CopiedBanner *m_banner = nullptr;
    QrCodeView *m_qrCode = nullptr;
};

} // namespace wendlark
