/*
 * Paints the shared card background: a rounded rectangle filled with groupBg, then a 0.5-wide
 * hoverBg stroke on a path inset by half its width, so the whole line stays inside the fill. The
 * layout has no margins or spacing, so each row's own padding sets the gaps.
 */
#include "settings/SettingsCard.h"

#include "models/PreferencesStore.h"
#include "style/LarkRadius.h"
#include "views/controls/ThemeChanges.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace wendlark {

SettingsCard::SettingsCard(PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    repaintOnThemeChange(preferences, this);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hairline lies inside the edge: half its width in from the card's outline.
    const qreal line = 0.5;
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, LarkRadius::md, LarkRadius::md);
    p.fillPath(shape, theme.groupBg());
    QPainterPath border;
    const QRectF inner = outer.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    // The radius shrinks by the same 0.25 so the stroke runs parallel to the outer corner.
    border.addRoundedRect(inner, LarkRadius::md - line / 2, LarkRadius::md - line / 2);
    p.strokePath(border, QPen(theme.hoverBg(), line));
}

} // namespace wendlark
