/*
 * Paints a fixed 20-pixel square step button: a rounded rectangle in the theme's group background,
 * with the symbol centred in a square sized to the bold caption glyph. The theme is read again at
 * each paint, and a theme change asks for a repaint, so the button keeps no colours of its own.
 */
#include "settings/FontStepButton.h"

#include "models/PreferencesStore.h"
#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"

#include <QPainter>
#include <QPainterPath>

namespace wendlark {

FontStepButton::FontStepButton(PreferencesStore &preferences, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_preferences(preferences)
    , m_symbol(symbol)
{
    setFixedSize(side, side);
    // Clicking never takes keyboard focus, so focus stays where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    repaintOnThemeChange(preferences, this);
}

void FontStepButton::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), LarkRadius::xs, LarkRadius::xs);
    p.fillPath(back, theme.groupBg());
    const qreal glyph = LarkIcon::glyphSize(LarkType::captionBold());
    // Centres the glyph square. For example, a glyph of 12 on the 20-pixel side puts the box at
    // (4, 4).
    const QRectF box((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
    LarkIcon::paint(p, box, m_symbol, theme.fgMute());
}

} // namespace wendlark
