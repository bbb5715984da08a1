/*
 * Draws a 1-pixel-tall, full-width row as a rule only thickness high, inset from both sides in the
 * theme's stroke1 colour, repainted on each theme change.
 */
#include "settings/SectionDivider.h"

#include "models/PreferencesStore.h"
#include "views/controls/ThemeChanges.h"

#include <QPainter>

namespace wendlark {

SectionDivider::SectionDivider(PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(preferences, this);
}

void SectionDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(inset, 0, width() - 2 * inset, thickness), m_preferences.theme().stroke1());
}

} // namespace wendlark
