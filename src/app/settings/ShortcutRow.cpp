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

qreal widestLine(const QFontMetricsF &metrics, const QStringList &lines)
{
    qreal widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// `text` broken at its spaces into lines no wider than `width` where a word allows.
QStringList breakAtSpaces(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

ShortcutRow::ShortcutRow(const QString &key, const QString &action, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_action(action)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(key + QStringLiteral(": ") + action);
}

void ShortcutRow::setColors(const Colors &colors)
{
    m_colors = colors;
    update();
}

ShortcutRow::Layout ShortcutRow::layoutAt(qreal width) const
{
    const QFontMetricsF keyMetrics(LarkType::labelMono());
    const QFontMetricsF actionMetrics(LarkType::bodyReg());
    Layout l;
    l.keyLines = {m_key};
    qreal textWidth = keyMetrics.horizontalAdvance(m_key);
    const qreal roomForChip = width - spacing - minActionWidth - 2 * chipPaddingX;
    if (textWidth > roomForChip && width > 0) {
        l.keyLines = breakAtSpaces(keyMetrics, m_key, roomForChip);
        textWidth = widestLine(keyMetrics, l.keyLines);
    }
    const QSizeF chip(textWidth + 2 * chipPaddingX,
                      keyMetrics.height() * l.keyLines.size() + 2 * chipPaddingY);
    const qreal slot = std::max(minSlotWidth, chip.width());
    l.chip = QRectF(QPointF((slot - chip.width()) / 2, 0), chip);

    const qreal actionLeft = slot + spacing;
    const qreal actionWidth = std::max<qreal>(1, width - actionLeft);
    const QRectF bounds = actionMetrics.boundingRect(QRectF(0, 0, actionWidth, 1e6),
                                                     Qt::TextWordWrap, m_action);
    l.action = QRectF(actionLeft, 0, actionWidth, bounds.height());
    l.height = std::max(chip.height(), bounds.height());
    return l;
}

int ShortcutRow::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).height));
}

QSize ShortcutRow::sizeHint() const
{
    const qreal natural = QFontMetricsF(LarkType::labelMono()).horizontalAdvance(m_key)
                          + 2 * chipPaddingX;
    const qreal width = std::max(minSlotWidth, natural) + spacing
                        + QFontMetricsF(LarkType::bodyReg()).horizontalAdvance(m_action);
    return QSize(int(std::ceil(width)), heightForWidth(int(std::ceil(width))));
}

QSize ShortcutRow::minimumSizeHint() const
{
    return QSize(int(minSlotWidth + spacing + minActionWidth), 0);
}

void ShortcutRow::paintEvent(QPaintEvent *)
{
    const Layout l = layoutAt(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    chip.addRoundedRect(l.chip, LarkRadius::xs, LarkRadius::xs);
    p.fillPath(chip, m_colors.chipFill);
    p.setFont(LarkType::labelMono());
    p.setPen(m_colors.chipText);
    p.drawText(l.chip.adjusted(chipPaddingX, chipPaddingY, -chipPaddingX, -chipPaddingY),
               Qt::AlignCenter, l.keyLines.join(QLatin1Char('\n')));
    p.setFont(LarkType::bodyReg());
    p.setPen(m_colors.muted);
    p.drawText(l.action, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_action);
}

} // namespace wendlark
