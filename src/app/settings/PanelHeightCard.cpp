/*
 * Builds a settings card with two rows, each followed by a divider: the panel height slider with
 * its number, and the launch at login switch. The number follows the panel store's
 * expandedSizeChanged signal, whatever changed the size. The switch is filled from the state's
 * launchAtLogin value when the card is built and each time it is shown. A click writes through
 * setLaunchAtLogin and reads the value back. A flag, raised while the card sets the switch itself,
 * keeps that change from being taken as a click.
 */
#include "settings/PanelHeightCard.h"

#include "settings/DockHeightSliderView.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "views/controls/LarkToggle.h"
#include "views/controls/ThemeChanges.h"
#include "settings/SectionDivider.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace wendlark {

namespace {

// Lays out the symbol and the title with the card's row padding on every side. It returns the
// layout so the caller can add the slider, or a stretch and the switch, after the title.
QHBoxLayout *headerRow(QWidget *row, LarkState &state, const QString &symbol, const QString &title)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(SettingsCard::rowPadding, SettingsCard::rowPadding,
                               SettingsCard::rowPadding, SettingsCard::rowPadding);
    layout->setSpacing(8);
    layout->addWidget(
        new SymbolLabel(state.preferences(), symbol, LarkType::body(), &LarkTheme::fgMute, row));
    layout->addWidget(
        new ThemeLabel(state.preferences(), title, LarkType::formValue(), &LarkTheme::fg, row));
    return layout;
}

} // namespace

PanelHeightCard::PanelHeightCard(LarkState &state, QWidget *parent)
    : SettingsCard(state.preferences(), parent)
    , m_state(state)
{
    auto *heightRow = new QWidget(this);
    auto *heightLayout = headerRow(heightRow, state, QStringLiteral("arrow.up.and.down"),
                                   QStringLiteral("Panel Height"));
    // No spacer: the slider takes the room between the title and the value.
    m_slider = new DockHeightSliderView(state, heightRow);
    m_slider->setObjectName(QStringLiteral("panelHeightSlider"));
    // Stretch factor 1 gives the slider all the width left over, while the title and the value
    // keep their natural sizes.
    heightLayout->addWidget(m_slider, 1);
    m_height = new ThemeLabel(state.preferences(), QString(), LarkType::labelMono(), &LarkTheme::fgMute,
                              heightRow);
    m_height->setObjectName(QStringLiteral("panelHeightValue"));
    // Right alignment and a minimum width keep the value's right edge in place, and stop the label
    // narrowing when the number has fewer digits.
    m_height->setMinimumWidth(32);
    m_height->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heightLayout->addWidget(m_height);
    contentLayout()->addWidget(heightRow);
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));

    auto *loginRow = new QWidget(this);
    auto *loginLayout = headerRow(loginRow, state, QStringLiteral("arrow.up.circle"),
                                  QStringLiteral("Launch at Login"));
    loginLayout->addStretch(1);
    m_toggle = new LarkToggle(state.preferences().theme(), loginRow);
    m_toggle->setObjectName(QStringLiteral("launchAtLoginToggle"));
    loginLayout->addWidget(m_toggle);
    contentLayout()->addWidget(loginRow);
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));

    connect(m_toggle, &LarkToggle::toggled, this, &PanelHeightCard::launchAtLoginClicked);
    connect(&state.panel(), &PanelStore::expandedSizeChanged, this, &PanelHeightCard::showHeight);
    // The switch is not a theme label, so each theme change hands it the current theme by hand.
    onThemeChange(state.preferences(), m_toggle,
                  [this] { m_toggle->setTheme(m_state.preferences().theme()); });
    // Fills both rows once at construction, because the connected signals only report later
    // changes.
    showHeight();
    showLaunchAtLogin();
}

QString PanelHeightCard::heightText(double height)
{
    // Truncation drops the fraction toward zero, so 412.9 gives "412". The qint64 cast keeps any
    // decimal point or exponent out of the text.
    return QString::number(qint64(std::trunc(height)));
}

QString PanelHeightCard::heightValueText() const
{
    return m_height->text();
}

void PanelHeightCard::showEvent(QShowEvent *event)
{
    SettingsCard::showEvent(event);
    // The entry may have changed on disk while the popover was closed.
    showLaunchAtLogin();
}

void PanelHeightCard::showHeight()
{
    m_height->setText(heightText(m_state.panel().expandedSize().height()));
}

void PanelHeightCard::showLaunchAtLogin()
{
    // The flag brackets setOn, so a toggled signal raised by this programmatic change reaches
    // launchAtLoginClicked and is ignored there.
    m_showingLaunchAtLogin = true;
    m_toggle->setOn(m_state.launchAtLogin());
    m_showingLaunchAtLogin = false;
}

void PanelHeightCard::launchAtLoginClicked(bool on)
{
    // Without this check, showing the stored value could write that same value straight back.
    if (m_showingLaunchAtLogin)
        return;
    m_state.setLaunchAtLogin(on);
    // Rereads the stored value under the flag, so the switch ends up showing what was stored
    // rather than what was clicked.
    showLaunchAtLogin();
}

} // namespace wendlark
