/*
 * Paints a tappable settings row itself, without child widgets: a leading icon centred in the
 * SymbolLabel column, the title, and at the right edge either a hint text or a trailing symbol
 * that can be turned. The two trailing setters clear each other, so at most one mark is held, and
 * every setter repaints. All colours come from the preferences' theme at each paint, the danger
 * colour replacing the icon's and the title's when set, and repaintOnThemeChange repaints the row
 * when the theme changes.
 */
#include "settings/SettingsRow.h"

#include "models/PreferencesStore.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"
#include "views/controls/SymbolLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wendlark {

SettingsRow::SettingsRow(PreferencesStore &preferences, const QString &icon, const QString &label,
                         QWidget *parent)
    : QAbstractButton(parent)
    , m_preferences(preferences)
    , m_icon(icon)
{
    // The title is the button's own text, read back by sizeHint and paintEvent.
    setText(label);
    setAccessibleName(label);
    // The row never takes keyboard focus, so a click leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // The row widens to its card, so the whole width takes clicks; its height stays at sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(preferences, this);
}

void SettingsRow::setTrailingSymbol(const QString &symbol)
{
    m_trailingSymbol = symbol;
    m_trailingText.clear();
    update();
}

void SettingsRow::setTrailingText(const QString &text)
{
    m_trailingText = text;
    m_trailingSymbol.clear();
    update();
}

void SettingsRow::setChevronAngle(qreal degrees)
{
    m_chevronAngle = degrees;
    update();
}

void SettingsRow::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

// Height is the taller of the title font's line and the body glyph, plus 12 above and below: a
// 17-high line beside a 16 glyph gives 41. The width leaves no room for a trailing mark, which
// takes its room from the title when painted.
QSize SettingsRow::sizeHint() const
{
    const QFontMetricsF title(LarkType::formValue());
    const qreal icon = LarkIcon::glyphSize(LarkType::body());
    const qreal content = std::max(title.height(), icon);
    const qreal width = padding + SymbolLabel::columnWidth + spacing + title.horizontalAdvance(text())
                      + spacing + padding;
    return QSize(int(std::ceil(width)), int(std::ceil(content)) + 2 * padding);
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).adjusted(padding, padding, -padding, -padding);

    const qreal icon = LarkIcon::glyphSize(LarkType::body());
    // (16 − glyph) / 2 centres the icon in the column; a glyph wider than 16 overhangs both sides
    // equally.
    const QRectF iconBox(content.left() + (SymbolLabel::columnWidth - icon) / 2,
                         content.center().y() - icon / 2, icon, icon);
    LarkIcon::paint(p, iconBox, m_icon, m_danger ? theme.danger() : theme.fgMute());

    // With no trailing mark the title may run up to the right padding.
    qreal trailingLeft = content.right();
    p.setFont(LarkType::captionEmph());
    if (!m_trailingText.isEmpty()) {
        const qreal w = QFontMetricsF(LarkType::captionEmph()).horizontalAdvance(m_trailingText);
        trailingLeft = content.right() - w;
        p.setPen(theme.fgMute());
        p.drawText(QRectF(trailingLeft, content.top(), w, content.height()),
                   Qt::AlignRight | Qt::AlignVCenter, m_trailingText);
    } else if (!m_trailingSymbol.isEmpty()) {
        // The trailing symbol is sized for the caption font, smaller than the leading icon's body
        // size.
        const qreal glyph = LarkIcon::glyphSize(LarkType::captionEmph());
        const QRectF box(content.right() - glyph, content.center().y() - glyph / 2, glyph, glyph);
        trailingLeft = box.left();
        // Turning about the box's centre needs the translate, rotate, translate-back; restore
        // keeps the turn off the title drawn after.
        p.save();
        p.translate(box.center());
        p.rotate(m_chevronAngle);
        p.translate(-box.center());
        LarkIcon::paint(p, box, m_trailingSymbol, theme.fgMute());
        p.restore();
    }

    const qreal titleLeft = content.left() + SymbolLabel::columnWidth + spacing;
    p.setFont(LarkType::formValue());
    p.setPen(m_danger ? theme.danger() : theme.fg());
    // The title's box never has a negative width and ends 8 before the trailing mark; a longer
    // title is cut at the box, not wrapped.
    p.drawText(QRectF(titleLeft, content.top(), std::max<qreal>(0, trailingLeft - spacing - titleLeft),
                      content.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace wendlark
