/*
 * Defines the themed building blocks of the settings cards: the rounded card, the divider rule, a
 * plain-text label, a symbol glyph and a status dot. Each keeps the PreferencesStore and looks up
 * its colour through a ThemeColor member pointer into the current theme. A theme change therefore
 * needs only a repaint, or for the text, a new palette. A null ThemeColor makes the symbol and dot
 * draw nothing and leaves the text's palette as it was.
 */
#include "settings/SettingsParts.h"

#include "models/PreferencesStore.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "views/LarkIcon.h"
#include "views/ThemeChanges.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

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
    // Insetting by 0.25 and shrinking the radius by 0.25 keeps the stroke parallel to the fill's
    // outline and wholly inside it.
    const QRectF inner = outer.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    border.addRoundedRect(inner, LarkRadius::md - line / 2, LarkRadius::md - line / 2);
    p.strokePath(border, QPen(theme.hoverBg(), line));
}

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
    // The rule is 0.5 high inside a 1-pixel widget and runs from x 8 to width − 8, so a width of
    // 200 gives a 184-wide line.
    p.fillRect(QRectF(inset, 0, width() - 2 * inset, thickness), m_preferences.theme().stroke1());
}

SettingsText::SettingsText(PreferencesStore &preferences, const QString &text, const QFont &font,
                           ThemeColor color, QWidget *parent)
    : QLabel(parent)
    , m_preferences(preferences)
    , m_color(color)
{
    // Plain text format shows any markup characters in text literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // Inside a button a label would otherwise draw in the button-text colour, not the theme's.
    setForegroundRole(QPalette::WindowText);
    // The palette holds a fixed colour, not a theme reference, so it is set now and again on every
    // theme change.
    applyTheme();
    onThemeChange(preferences, this, [this] { applyTheme(); });
}

void SettingsText::setColor(ThemeColor color)
{
    m_color = color;
    applyTheme();
}

void SettingsText::applyTheme()
{
    if (!m_color)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, (m_preferences.theme().*m_color)());
    setPalette(p);
}

SettingsSymbol::SettingsSymbol(PreferencesStore &preferences, const QString &symbol, const QFont &font,
                               ThemeColor color, QWidget *parent, int width)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_symbol(symbol)
    , m_size(LarkIcon::glyphSize(font))
    , m_color(color)
{
    // The height is the glyph size rounded up, while the width comes from the caller, so symbols
    // in a row can share one column width with the glyph centred in it.
    setFixedSize(width, int(std::ceil(m_size)));
    repaintOnThemeChange(preferences, this);
}

void SettingsSymbol::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void SettingsSymbol::paintEvent(QPaintEvent *)
{
    if (!m_color)
        return;
    QPainter p(this);
    // The glyph sits in a centred square of m_size: a 30-wide widget with a 14.4 glyph gets a box
    // at x 7.8 and, with height 15, y 0.3.
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    LarkIcon::paint(p, box, m_symbol, (m_preferences.theme().*m_color)());
}

SettingsDot::SettingsDot(PreferencesStore &preferences, qreal diameter, ThemeColor color, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_diameter(diameter)
    , m_color(color)
{
    // A 9.3 diameter gives a 10 × 10 widget with the circle offset 0.35 on each side.
    const int side = int(std::ceil(diameter));
    setFixedSize(side, side);
    repaintOnThemeChange(preferences, this);
}

void SettingsDot::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void SettingsDot::paintEvent(QPaintEvent *)
{
    if (!m_color)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush((m_preferences.theme().*m_color)());
    p.drawEllipse(QRectF((width() - m_diameter) / 2, (height() - m_diameter) / 2, m_diameter,
                         m_diameter));
}

} // namespace wendlark
