#include "settings/CustomAccentSwatch.h"

#include "settings/AccentColorCard.h"
#include "settings/AccentSwatchButton.h"
#include "state/LarkState.h"
#include "style/HexColor.h"

#include <QPainter>

namespace wendlark {

CustomAccentSwatch::CustomAccentSwatch(LarkState &state, TransparentColorWell::Binding color,
                                       QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_well(new TransparentColorWell(state, std::move(color), this))
{
    setObjectName(QStringLiteral("accentSwatch:custom"));
    setFixedSize(AccentSwatchButton::slotWidth, AccentSwatchButton::slotHeight);
    m_well->move(0, 0);
    m_well->raise();
    connect(&state.preferences(), &PreferencesStore::accentHexChanged, this, &CustomAccentSwatch::followAccent);
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this, qOverload<>(&QWidget::update));
    followAccent();
}

bool CustomAccentSwatch::isSelected() const
{
    return AccentColorCard::selectedPreset(m_state.preferences().accentHex()) < 0;
}

QColor CustomAccentSwatch::color() const
{
    return colorFromHex(m_state.preferences().accentHex()).value_or(LarkTheme::defaultAccent());
}

void CustomAccentSwatch::followAccent()
{
    m_well->refresh();
    update();
}

void CustomAccentSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    AccentSwatchButton::paintSwatch(p, QRectF(rect()), color(), isSelected(),
                                    AccentSwatchButton::Edge::dashed, m_state.preferences().theme());
}

} // namespace wendlark
