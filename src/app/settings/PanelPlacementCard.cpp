/*
 * Builds two rows: "Open On", whose trailing text names the stored monitor choice, and the
 * "Full-Size Panel" switch. A click on either writes only to the preferences store. Both widgets
 * are updated only by showChoices. showChoices runs at construction and on either preference's
 * change signal, so the card follows the store no matter who wrote it.
 */
#include "settings/PanelPlacementCard.h"

#include "settings/SettingsRow.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "views/controls/LarkToggle.h"
#include "views/controls/ThemeChanges.h"
#include "settings/SectionDivider.h"
#include "views/controls/ThemeLabel.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>

namespace wendlark {

PanelPlacementCard::PanelPlacementCard(LarkState &state, QWidget *parent)
    : SettingsCard(state.preferences(), parent)
    , m_state(state)
    , m_openOn(new SettingsRow(state.preferences(), QStringLiteral("rectangle.topthird.inset.filled"),
                               QStringLiteral("Open On"), this))
{
    m_openOn->setObjectName(QStringLiteral("openOnRow"));
    contentLayout()->addWidget(m_openOn);
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));

    auto *fillRow = new QWidget(this);
    auto *fillLayout = new QHBoxLayout(fillRow);
    fillLayout->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    fillLayout->setSpacing(8);
    fillLayout->addWidget(new SymbolLabel(state.preferences(), QStringLiteral("square.on.square"),
                                          LarkType::body(), &LarkTheme::fgMute, fillRow));
    fillLayout->addWidget(new ThemeLabel(state.preferences(), QStringLiteral("Full-Size Panel"),
                                         LarkType::formValue(), &LarkTheme::fg, fillRow));
    fillLayout->addStretch(1);
    m_fillsScreen = new LarkToggle(state.preferences().theme(), fillRow);
    m_fillsScreen->setObjectName(QStringLiteral("fillsScreenToggle"));
    fillLayout->addWidget(m_fillsScreen);
    contentLayout()->addWidget(fillRow);

    // The screen list is read fresh on each click, so monitors connected or removed since the card
    // was built are part of the cycle.
    connect(m_openOn, &QAbstractButton::clicked, this, [this] {
        PreferencesStore &preferences = m_state.preferences();
        preferences.setOpenOnScreen(nextOpenOn(preferences.openOnScreen(), screenNames()));
    });
    // The switch is not redrawn here; showChoices does that once the store emits
    // panelFillsScreenChanged.
    connect(m_fillsScreen, &LarkToggle::toggled, this,
            [this](bool on) { m_state.preferences().setPanelFillsScreen(on); });
    connect(&state.preferences(), &PreferencesStore::openOnScreenChanged, this,
            &PanelPlacementCard::showChoices);
    connect(&state.preferences(), &PreferencesStore::panelFillsScreenChanged, this,
            &PanelPlacementCard::showChoices);
    onThemeChange(state.preferences(), m_fillsScreen,
                  [this] { m_fillsScreen->setTheme(m_state.preferences().theme()); });
    showChoices();
}

QString PanelPlacementCard::openOnText(const QString &screenName)
{
    // An empty stored name stands for the monitor that holds the pointer.
    return screenName.isEmpty() ? QStringLiteral("Monitor with Pointer") : screenName;
}

QString PanelPlacementCard::nextOpenOn(const QString &current, const QStringList &screenNames)
{
    // The empty entry goes first, so every cycle passes through the pointer's monitor.
    QStringList choices{QString()};
    for (const QString &name : screenNames) {
        // Empty names, which would clash with the pointer entry, and repeated names are skipped,
        // so each monitor comes once per cycle.
        if (!name.isEmpty() && !choices.contains(name))
            choices.append(name);
    }
    const qsizetype at = choices.indexOf(current);
    // With screenNames ["A", "B"], choices is ["", "A", "B"]. So "" gives "A", "A" gives "B", and
    // "B" wraps back to "". A current value not in the list gives index -1 and returns "". With no
    // screens, "" returns "".
    return at < 0 ? QString() : choices.at((at + 1) % choices.size());
}

QStringList PanelPlacementCard::screenNames() const
{
    QStringList names;
    // Names follow the panel store's screen order, and that order sets the cycle order.
    const ScreenLayout screens = m_state.panel().screens();
    for (const ScreenLayout::Screen &screen : screens.screens())
        names.append(screen.name);
    return names;
}

void PanelPlacementCard::showChoices()
{
    m_openOn->setTrailingText(openOnText(m_state.preferences().openOnScreen()));
    m_fillsScreen->setOn(m_state.preferences().panelFillsScreen());
}

} // namespace wendlark
