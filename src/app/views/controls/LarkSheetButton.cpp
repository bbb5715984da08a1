/*
 * Paints a sheet button as a rounded plate whose colours depend on the default and destructive
 * flags, with changes for hover, press and focus. sizeHint fits the text plus horizontal padding
 * at a fixed height.
 */
#include "views/controls/LarkSheetButton.h"

#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace wendlark {

namespace {

// The plate is inset by this width, so the focus ring drawn around it fits inside the widget.
constexpr qreal focusRingWidth = 1.5;

} // namespace

LarkSheetButton::LarkSheetButton(const QString &text, bool destructive, const LarkTheme &theme,
                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_destructive(destructive)
{
    setText(text);
    setFont(LarkType::labelEmph());
    // StrongFocus lets both Tab and a click focus the button; WA_Hover makes the widget repaint as
    // the pointer enters and leaves, for underMouse.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text);
}

void LarkSheetButton::setDefault(bool isDefault)
{
    m_default = isDefault;
    update();
}

QSize LarkSheetButton::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // Text 41.3 pixels wide rounds up to 42, plus 2 * 14 padding, for a 70x26 hint.
    return {int(std::ceil(textWidth)) + 2 * paddingH, height};
}

void LarkSheetButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(focusRingWidth, focusRingWidth, -focusRingWidth,
                                                 -focusRingWidth);
    QColor fill;
    QColor border;
    QColor label;
    if (m_default) {
        const QColor base = m_destructive ? m_theme.danger() : m_theme.ctaFg();
        // The default plate is a translucent wash of the accent or danger colour, stronger in dark
        // themes (0.24 against 0.16).
        fill = withAlpha(base, m_theme.isDark() ? 0.24 : 0.16);
        border = withAlpha(base, 0.45);
        label = m_destructive ? m_theme.danger() : m_theme.ctaFg();
    } else {
        fill = m_theme.L3();
        border = m_theme.stroke3();
        label = m_destructive ? m_theme.danger() : m_theme.fg();
    }
    if (underMouse())
        fill = CardPainting::mix(fill, m_theme.hoverBg(), 0.5);
    CardPainting::paint(p, plate, LarkRadius::sm, fill, border, m_theme.innerHighlight());
    if (isDown())
        p.setOpacity(0.6);
    p.setFont(font());
    p.setPen(label);
    p.drawText(plate, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        // Opacity goes back to 1, so the ring stays full strength during a press. Its line runs
        // half a width in from the edge, and its radius grows by that half so it follows the
        // plate's curve.
        p.setOpacity(1);
        p.setPen(QPen(withAlpha(m_theme.fgMid(), 0.8), focusRingWidth));
        p.setBrush(Qt::NoBrush);
        const qreal half = focusRingWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), LarkRadius::sm + half,
                          LarkRadius::sm + half);
    }
}

} // namespace wendlark
