/*
 * Lays out and paints one row of the shortcuts list from its width alone: layoutAt works out the
 * key font, the chip, the wrapped action lines and the height, and heightForWidth, paintEvent and
 * the rect getters each compute it afresh from the width they are given or have now, with nothing
 * cached. The size policy declares height-for-width, so the layouts above ask for the height at
 * the width they give. Colours come from outside through setColors.
 */
#include "settings/ShortcutRow.h"

#include "style/LarkRadius.h"
#include "style/LarkType.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// `text` broken at its spaces into lines no wider than `width`; a word wider than a line is
// elided on a line of its own.
QStringList wrapAtSpaces(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    QStringList lines;
    QString line;
    auto close = [&] {
        if (!line.isEmpty())
            lines.append(metrics.elidedText(line, Qt::ElideRight, width));
        line.clear();
    };
    // Runs of spaces count as one. Example, width 100, words 40, 30 and 30 wide, space 5: "Open
    // new" is 75 and fits, adding "tab" makes 110, so the lines are "Open new" and "tab".
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The first word of a line is always taken, however wide; close() then elides it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            close();
            line = word;
        } else {
            line = longer;
        }
    }
    // Flushes the last line; text with no words gives an empty list.
    close();
    return lines;
}

} // namespace

ShortcutRow::ShortcutRow(const QString &key, const QString &action, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_action(action)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the parent layout ask for the height at the width it gives, which the wrapped action
    // needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(key + QStringLiteral(": ") + action);
}

void ShortcutRow::setKey(const QString &key)
{
    // An unchanged key skips the relayout and repaint.
    if (key == m_key)
        return;
    m_key = key;
    setAccessibleName(key + QStringLiteral(": ") + m_action);
    // The chip's width follows the key, so the row's hints and height change with it.
    updateGeometry();
    update();
}

void ShortcutRow::setColors(const Colors &colors)
{
    m_colors = colors;
    update();
}

ShortcutRow::Layout ShortcutRow::layoutAt(qreal width) const
{
    Layout l;
    l.keyFont = LarkType::labelMono();
    qreal textWidth = QFontMetricsF(l.keyFont).horizontalAdvance(m_key);
    const qreal roomForText = width - 2 * chipPaddingX;
    // Shrinks only when the text overflows. Example: width 60 leaves 44, a key 55 wide at 12 px
    // scales by 0.8 to a 9 px font, then is measured again. Width 0, as before the first layout,
    // and fonts without a pixel size keep the font; the size never drops below 1.
    if (width > 0 && textWidth > roomForText && l.keyFont.pixelSize() > 0) {
        const qreal scale = std::max<qreal>(0, roomForText) / textWidth;
        l.keyFont.setPixelSize(std::max(1, int(l.keyFont.pixelSize() * scale)));
        textWidth = QFontMetricsF(l.keyFont).horizontalAdvance(m_key);
    }
    const qreal keyHeight = QFontMetricsF(l.keyFont).height();
    const QSizeF chip(textWidth + 2 * chipPaddingX, keyHeight + 2 * chipPaddingY);
    const qreal slot = std::max(minSlotWidth, chip.width());
    // (slot − chip) / 2 centres the chip; a 50-wide chip in the 88 slot starts at 19.
    l.chip = QRectF(QPointF((slot - chip.width()) / 2, 0), chip);

    const QFontMetricsF actionMetrics(LarkType::bodyReg());
    // Example: at width 200, 200 − 88 − 8 = 104 is at least 64, so the action starts at 96; at
    // width 150 only 54 is left, so it goes under the chip, 4 below it, at full width.
    const bool beside = width - slot - spacing >= minActionWidth;
    const QPointF actionAt = beside ? QPointF(slot + spacing, 0)
                                    : QPointF(0, chip.height() + stackedGap);
    // At least 1, so the wrapping never gets a zero or negative width.
    const qreal actionWidth = std::max<qreal>(1, width - actionAt.x());
    l.actionLines = wrapAtSpaces(actionMetrics, m_action, actionWidth);
    const qreal actionHeight = actionMetrics.lineSpacing() * l.actionLines.size();
    l.action = QRectF(actionAt, QSizeF(actionWidth, actionHeight));
    // Whichever reaches lower, chip or text, sets the height.
    l.height = std::max(l.chip.bottom(), l.action.bottom());
    return l;
}

int ShortcutRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).height));
}

QSize ShortcutRow::sizeHint() const
{
    // The width at which the chip is at its natural size and the whole action fits beside it on
    // one line.
    const qreal natural = QFontMetricsF(LarkType::labelMono()).horizontalAdvance(m_key)
                        + 2 * chipPaddingX;
    const qreal width = std::max(minSlotWidth, natural) + spacing
                      + QFontMetricsF(LarkType::bodyReg()).horizontalAdvance(m_action);
    return QSize(int(std::ceil(width)), heightForWidth(int(std::ceil(width))));
}

QSize ShortcutRow::minimumSizeHint() const
{
    // The action can go under the chip, so a row asks for no more than the chip's slot.
    return QSize(int(minSlotWidth), 0);
}

void ShortcutRow::paintEvent(QPaintEvent *)
{
    const Layout l = layoutAt(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    chip.addRoundedRect(l.chip, LarkRadius::xs, LarkRadius::xs);
    p.fillPath(chip, m_colors.chipFill);
    p.setFont(l.keyFont);
    p.setPen(m_colors.chipText);
    p.drawText(l.chip, Qt::AlignCenter | Qt::TextSingleLine, m_key);
    p.setFont(LarkType::bodyReg());
    p.setPen(m_colors.muted);
    const qreal lineHeight = QFontMetricsF(LarkType::bodyReg()).lineSpacing();
    // One line box after another, each a line spacing below the last, as the height was counted.
    QRectF line(l.action.topLeft(), QSizeF(l.action.width(), lineHeight));
    for (const QString &text : l.actionLines) {
        p.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        line.translate(0, lineHeight);
    }
}

} // namespace wendlark
