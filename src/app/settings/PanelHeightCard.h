#pragma once

#include "settings/SettingsCard.h"
#include "views/controls/ThemeLabel.h"

namespace wendlark {

class DockHeightSliderView;
class LarkState;
class LarkToggle;

// The panel height slider with its value, and the launch at login switch. The switch holds no
// copy of its own: it shows what the autostart folder says, read again after every change, so a
// write that failed shows as off at once.
class PanelHeightCard : public SettingsCard {
    Q_OBJECT

public:
    explicit PanelHeightCard(LarkState &state, QWidget *parent = nullptr);

    // The whole-number part of a height, as the card shows it.
    static QString heightText(double height);

    DockHeightSliderView *slider() const { return m_slider; }
    LarkToggle *launchAtLoginToggle() const { return m_toggle; }
    QString heightValueText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    LarkState &m_state;
    void showHeight();
    void showLaunchAtLogin();
    void launchAtLoginClicked(bool on);

    DockHeightSliderView *m_slider;
    ThemeLabel *m_height;
    LarkToggle *m_toggle;
    bool m_showingLaunchAtLogin = false;
};

} // namespace wendlark
