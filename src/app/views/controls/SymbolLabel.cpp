/*
 * Draws one symbol, centred, in a theme colour that is looked up through a member pointer on every
 * paint. repaintOnThemeChange requests a repaint when the theme changes, so the next paint picks
 * up the new colour.
 */
#include "views/controls/SymbolLabel.h"

#include "models/PreferencesStore.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"

#include <QPainter>

#include <cmath>

namespace wendlark {

SymbolLabel::SymbolLabel(PreferencesStore &preferences, const QString &symbol, const QFont &font,
                         ThemeColor color, QWidget *parent, int width)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_symbol(symbol)
    , m_size(LarkIcon::glyphSize(font))
    , m_color(color)
{
    // The height is the glyph size rounded up, so the glyph always fits; a size of 13.2, for
    // example, gives a height of 14.
    setFixedSize(width, int(std::ceil(m_size)));
    repaintOnThemeChange(preferences, this);
}

void SymbolLabel::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    // A null colour pointer draws nothing.
    if (!m_color)
        return;
    QPainter p(this);
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    LarkIcon::paint(p, box, m_symbol, (m_preferences.theme().*m_color)());
}

} // namespace wendlark
