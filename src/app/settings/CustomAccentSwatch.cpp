/*
 * Draws the custom accent slot and lays a colour well over it. The well reads and writes the
 * accent through the card's binding. The slot counts as selected whenever the stored accent text
 * exactly matches no preset. Each accentHexChanged refreshes the well and its selection, and
 * appearanceChanged repaints with the current theme.
 */
#include "settings/CustomAccentSwatch.h"

#include "settings/AccentColorCard.h"
#include "settings/AccentSwatchButton.h"
#include "models/PreferencesStore.h"
#include "style/HexColor.h"

#include <QPainter>

namespace wendlark {

CustomAccentSwatch::CustomAccentSwatch(PreferencesStore &preferences,
                                       TransparentColorWell::Binding color, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_well(new TransparentColorWell(preferences, std::move(color), this))
{
    setObjectName(QStringLiteral("accentSwatch:custom"));
    setFixedSize(AccentSwatchButton::slotWidth, AccentSwatchButton::slotHeight);
    // The well sits at the top-left and is raised above the painted swatch, so it receives the
    // clicks.
    m_well->move(0, 0);
    m_well->raise();
    connect(&preferences, &PreferencesStore::accentHexChanged, this, &CustomAccentSwatch::followAccent);
    connect(&preferences, &PreferencesStore::appearanceChanged, this, qOverload<>(&QWidget::update));
    followAccent();
}

bool CustomAccentSwatch::isSelected() const
{
    // True for any text that is not exactly a preset's, including empty or unparseable text.
    return AccentColorCard::selectedPreset(m_preferences.accentHex()) < 0;
}

QColor CustomAccentSwatch::color() const
{
    // Unparseable text is painted in the default accent, the same fallback the card uses.
    return colorFromHex(m_preferences.accentHex()).value_or(LarkTheme::defaultAccent());
}

void CustomAccentSwatch::followAccent()
{
    m_well->refresh();
    m_well->setSelected(isSelected());
    update();
}

void CustomAccentSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Always drawn with the dashed edge, which sets it apart from the presets' hairline.
    AccentSwatchButton::paintSwatch(p, QRectF(rect()), color(), isSelected(),
                                    AccentSwatchButton::Edge::dashed, m_preferences.theme());
}

} // namespace wendlark
