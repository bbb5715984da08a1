/*
 * Draws the line numbers in the note editor's left margin. The text's rows and their numbers come
 * from the editor's lineRows(); below the last text line, numbering goes on in placeholder rows of
 * the editor's rowHeight() up to the placeholder cap. The editor pushes in the text font, colours,
 * cap and largest number. preferredWidth() turns the largest number into a pixel width in the
 * label font. Each setter except setLargestNumber() schedules a repaint; the largest number only
 * matters at the next preferredWidth() call.
 */
#include "notes/LineNumberGutter.h"

#include "notes/NoteTextEdit.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// The floor for preferredWidth(), in pixels.
constexpr int narrowest = 36;
// Space between a number and the separator, and before the widest number.
constexpr qreal numberPadding = 6;
// The thinnest line a logical pixel can show.
constexpr int separatorWidth = 1;
// The floor for the label font's pixel size.
constexpr int smallestLabelSize = 9;

int pixelSizeOf(const QFont &font)
{
    // A font sized in points reports a pixel size of -1, so its point size is rounded and used
    // instead; for example, 10.5 pt gives 11.
    return font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF()));
}

} // namespace

LineNumberGutter::LineNumberGutter(NoteTextEdit &textEdit) : QWidget(&textEdit), m_textEdit(textEdit)
{
    // paintEvent() fills the whole updated rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LineNumberGutter::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

QFont LineNumberGutter::labelFont() const
{
    QFont font = QGuiApplication::font();
    // One pixel below the text's size, clamped: text at 14 px gives 13 px labels, and text at 8 px
    // gives 9 px.
    font.setPixelSize(std::max(smallestLabelSize, pixelSizeOf(m_textFont) - 1));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

void LineNumberGutter::setGutterBg(const QColor &color)
{
    m_gutterBg = color;
    update();
}

void LineNumberGutter::setGutterFg(const QColor &color)
{
    m_gutterFg = color;
    update();
}

void LineNumberGutter::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    update();
}

void LineNumberGutter::setPlaceholderCap(int cap)
{
    m_placeholderCap = cap;
    update();
}

void LineNumberGutter::setLargestNumber(int number)
{
    m_largestNumber = number;
}

int LineNumberGutter::preferredWidth() const
{
    const QFontMetricsF metrics(labelFont());
    // The max() keeps a zero or negative largest number measured as one digit.
    const qreal numberWidth = metrics.horizontalAdvance(QString::number(std::max(1, m_largestNumber)));
    // For example, "100" at 7 px a digit is 21 + 12 = 33, which is raised to 36.
    return std::max(narrowest, int(std::ceil(numberWidth + 2 * numberPadding)));
}

QList<LineNumberGutter::Row> LineNumberGutter::rowsBetween(qreal top, qreal bottom) const
{
    QList<Row> rows;
    const NoteTextEdit::LineRows lines = m_textEdit.lineRows(top, bottom);
    for (const NoteTextEdit::LineRow &line : lines.rows)
        rows.append({line.number, QRectF(0, line.top, width(), line.height)});

    const qreal rowHeight = m_textEdit.rowHeight();
    // Placeholders number on from the editor's block count.
    int number = lines.lineCount + 1;
    // A non-positive row height would never advance y, so no placeholders are made then.
    if (number > m_placeholderCap || rowHeight <= 0)
        return rows;
    qreal y = lines.textBottom;
    // Rows above the area are skipped by count, so a paint far down the page costs the same as
    // one at its top.
    if (y + rowHeight <= top) {
        // For example, with the text ending at 200, rows of 20 and top at 1000, 40 rows are
        // skipped: the numbers go up by 40 and y lands on 1000.
        const int skipped = int((top - y) / rowHeight);
        number += skipped;
        y += skipped * rowHeight;
    }
    for (; number <= m_placeholderCap && y < bottom; ++number, y += rowHeight) {
        // Keeps only rows that reach below top.
        if (y + rowHeight > top)
            rows.append({number, QRectF(0, y, width(), rowHeight)});
    }
    return rows;
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    const QRect area = event->rect();
    QPainter painter(this);
    painter.fillRect(area, m_gutterBg);
    painter.fillRect(QRect(width() - separatorWidth, area.top(), separatorWidth, area.height()),
                     m_separatorColor);

    painter.setFont(labelFont());
    painter.setPen(m_gutterFg);
    const qreal right = width() - numberPadding;
    // QRect::bottom() is inclusive, so one is added to give rowsBetween() its half-open range.
    for (const Row &row : rowsBetween(area.top(), area.bottom() + 1)) {
        const QString label = QString::number(row.number);
        // Labels are right-aligned in a box that ends numberPadding short of the edge, which keeps
        // them clear of the separator.
        const QRectF box(0, row.rect.top(), right, row.rect.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
    }
}

} // namespace wendlark
