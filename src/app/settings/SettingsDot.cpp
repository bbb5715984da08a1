/*
 * Paints a filled circle of m_diameter centred in a square whose side is the diameter rounded up.
 * The colour is looked up in the current theme at each paint, so a theme change or setColor needs
 * only a repaint.
 */
#include "settings/SettingsDot.h"

#include "models/PreferencesStore.h"
#include "views/controls/ThemeChanges.h"

#include <QPainter>

#include <cmath>

namespace wendlark {

SettingsDot::SettingsDot(PreferencesStore &preferences, qreal diameter, ThemeColor tone, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_diameter(diameter)
    , m_color(tone)
{
    const int side = int(std::ceil(diameter));
    setFixedSize(side, side);
    repaintOnThemeChange(preferences, this);
}

void SettingsDot::setColor(ThemeColor tone)
{
    m_color = tone;
    update();
}

void SettingsDot::paintEvent(QPaintEvent *)
{
    // A null ThemeColor draws nothing, leaving the dot blank.
    if (!m_color)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush((m_preferences.theme().*m_color)());
    p.drawEllipse(
        QRectF((width() - m_diameter) / 2, (height() - m_diameter) / 2, m_diameter, m_diameter));
}

} // namespace wendlark
