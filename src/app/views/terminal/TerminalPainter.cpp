/*
 * Paints terminal rows with QPainter on a fixed grid of cells whose size setFont derives from the
 * font. paintRow fills the row's default background, scales the painter for double-size lines, and
 * hands over to paintCells, which paints background runs, then text, then paintLines' underlines
 * and strike-through. Text of one colour and face becomes a single glyph run, using glyph indexes
 * cached in four faces (the bold and italic combinations) that setFont rebuilds. Characters the
 * raw font lacks, cells with marks, clusters spread over several cells and box drawing instead go
 * to drawCell, drawCluster and drawBox. paintCursor is drawn afterwards with the same scaling and
 * colour rules.
 */
#include "views/terminal/TerminalPainter.h"

#include "models/TerminalCellSize.h"
#include "terminal/TerminalFontSize.h"
#include "terminal/TerminalUnicode.h"
#include "views/terminal/BoxDrawing.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

struct Colors {
    QRgb fg;
    QRgb bg;
};

Colors cellColors(const TerminalCell &cell, const TerminalColorTable &table, bool reverseVideo)
{
    // The cell's colours are resolved first, then swapped when exactly one of the cell's inverse
    // flag and the screen's reverse video is set; both set cancel out.
    Colors c{qRgbOf(table.resolveForeground(cell)), qRgbOf(table.resolveBackground(cell))};
    if (bool(cell.inverse) != reverseVideo)
        std::swap(c.fg, c.bg);
    // Faint text is drawn halfway to its background, as it will be seen: after the appearance's
    // mapping and after inverse video.
    if (cell.dim)
        c.fg = qRgb((qRed(c.fg) + qRed(c.bg)) / 2, (qGreen(c.fg) + qGreen(c.bg)) / 2,
                    (qBlue(c.fg) + qBlue(c.bg)) / 2);
    return c;
}

const TerminalCell &cellAt(const TerminalRow *row, int column)
{
    // A missing row, or a column past the row's end, reads as a default cell, so the cursor can
    // sit beyond the stored cells.
    static const TerminalCell blank;
    return row && column < row->size() ? row->cells[size_t(column)] : blank;
}

// The end of the grapheme cluster that starts at `column`: past the cells after it that go on
// with it (their characters joined to it by the cluster rules, each in cells of its own).
int terminalClusterEnd(const TerminalRow &row, int column, int n)
{
    const TerminalCell *cells = row.cells.data();
    // A wide cell covers two columns, so the walk steps over its second one.
    auto next = [&](int c) { return c + (cells[c].width == 2 ? 2 : 1); };
    int end = next(column);
    // The usual case: nothing after the first character joins it, so no cluster rules are run.
    if (end >= n || !cells[end].joinsCluster())
        return end;
    // The break state is carried through every breaksBefore call, so the rules see the cluster's
    // code points in order, marks included.
    int state = 0;
    char32_t last = cells[column].codepoint;
    // A cell's combining marks are fed in after its base character, as they follow it in the text.
    auto walkMarks = [&](int c) {
        if (!cells[c].combining)
            return;
        if (const std::u32string *marks = row.marksAt(c)) {
            for (char32_t m : *marks) {
                TerminalUnicode::breaksBefore(last, m, state);
                last = m;
            }
        }
    };
    walkMarks(column);
    // The walk stops at a cell that does not join, a zero-width cell, or a place where the rules
    // break.
    while (end < n && cells[end].joinsCluster() && cells[end].width != 0
           && !TerminalUnicode::breaksBefore(last, cells[end].codepoint, state)) {
        last = cells[end].codepoint;
        walkMarks(end);
        end = next(end);
    }
    // Clamped because a wide cell in the last column can push next() past n.
    return std::min(end, n);
}

// Concealed text is painted as blank; the cell keeps its character, so copying gives it.
bool isBlank(const TerminalCell &cell)
{
    // Codepoint 0 marks a cell nothing was written to.
    return cell.codepoint == 0 || cell.codepoint == ' ' || cell.concealed();
}

} // namespace

quint32 TerminalPainter::Face::glyph(char32_t c)
{
    // An entry of 0 means not looked up yet, so a character whose index came out as 0 is looked up
    // again on each call.
    if (c < 128 && ascii[c] != 0)
        return ascii[c];
    if (c >= 128) {
        auto it = others.constFind(c);
        if (it != others.constEnd())
            return *it;
    }
    quint32 index = 0;
    int count = 1;
    // Characters beyond the BMP need a surrogate pair; for others only the first unit is passed
    // and the second is ignored.
    const QChar units[2] = {QChar::requiresSurrogates(c) ? QChar(QChar::highSurrogate(c))
                                                         : QChar(char16_t(c)),
                            QChar(QChar::lowSurrogate(c))};
    // A failed lookup gives 0, which callers take to mean the character is drawn as text by the
    // font's fallback.
    if (!raw.glyphIndexesForChars(units, QChar::requiresSurrogates(c) ? 2 : 1, &index, &count))
        index = 0;
    if (c < 128)
        ascii[c] = index;
    else
        others.insert(c, index);
    return index;
}

TerminalPainter::TerminalPainter()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(defaultTerminalFontSize));
    setFont(font);
}

void TerminalPainter::setFont(const QFont &font)
{
    // Index bit 1 is bold and bit 2 italic, matching face(); kerning is off so glyph runs keep to
    // the grid.
    for (int i = 0; i < 4; ++i) {
        Face &f = m_faces[size_t(i)];
        f.font = font;
        f.font.setBold(i & 1);
        f.font.setItalic(i & 2);
        f.font.setKerning(false);
        f.raw = QRawFont::fromFont(f.font);
        // The caches are emptied because their glyph indexes belong to the previous font.
        f.ascii.fill(0);
        f.others.clear();
    }
    const QFontMetricsF metrics(font);
    const QSizeF cell = terminalCellSize(font);
    m_cellWidth = cell.width();
    m_cellHeight = cell.height();
    // The cell's extra height over the font's is split above and below: ascent 12, font height 15
    // and cell height 17 give 12 + 1 = 13.
    m_ascent = std::round(metrics.ascent() + (m_cellHeight - metrics.height()) / 2);
    // At least one pixel, so underlines and strokes never vanish.
    m_lineWidth = std::max<qreal>(1, std::round(metrics.lineWidth()));
}

void TerminalPainter::drawCell(QPainter &painter, const TerminalRow &row, int column, qreal y,
                               QRgb color)
{
    const TerminalCell &cell = row.cells[size_t(column)];
    const char32_t base = cell.codepoint;
    // The base character and its marks are drawn as one string so the font system can shape them
    // together, with fallback fonts where needed.
    QString text = QString::fromUcs4(&base, 1);
    if (cell.combining) {
        if (const std::u32string *marks = row.marksAt(column))
            text += QString::fromUcs4(marks->data(), qsizetype(marks->size()));
    }
    painter.setFont(face(cell.bold, cell.italic).font);
    painter.setPen(QColor::fromRgb(color));
    painter.drawText(QPointF(column * m_cellWidth, y + m_ascent), text);
}

// Snapped to whole device pixels from the grid's origin, so the lines of neighbouring cells meet
// exactly, whatever the font's own glyphs would leave between rows.
bool TerminalPainter::drawBox(QPainter &painter, const TerminalCell &cell, int column, qreal y,
                              QRgb color)
{
    // A cell with marks falls back to the font, so its marks are drawn.
    if (cell.combining)
        return false;
    // Computed in device pixels; a painter with no device counts as ratio 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const int cells = cell.width == 2 ? 2 : 1;
    // Each edge is rounded from the grid origin, so neighbours share one edge: width 7.5 at ratio
    // 2 puts column 3 at 45 to 60 and column 4 at 60 to 75.
    const int left = int(std::lround(column * m_cellWidth * dpr));
    const int right = int(std::lround((column + cells) * m_cellWidth * dpr));
    const int top = int(std::lround(y * dpr));
    const int bottom = int(std::lround((y + m_cellHeight) * dpr));
    const int light = boxLightStroke(int(std::lround(m_cellHeight * dpr)));
    const QList<BoxPiece> pieces = boxDrawingPieces(cell.codepoint, QSize(right - left, bottom - top),
                                                    light);
    if (pieces.isEmpty())
        return false;
    QColor fill = QColor::fromRgb(color);
    for (const BoxPiece &piece : pieces) {
        fill.setAlpha(piece.alpha);
        const QRect r = piece.rect.translated(left, top);
        // The device-pixel rectangle is mapped back to logical coordinates for the painter.
        painter.fillRect(QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr), fill);
    }
    return true;
}

bool TerminalPainter::scaleForLine(QPainter &painter, const TerminalRow *row, qreal y, int columns) const
{
    if (!row || row->lineSize == TerminalLineSize::Single)
        return false;
    painter.save();
    // Clipped to the row's own band, so the enlarged drawing does not spill onto the rows beside
    // it.
    painter.setClipRect(QRectF(0, y, columns * m_cellWidth, m_cellHeight), Qt::IntersectClip);
    switch (row->lineSize) {
    case TerminalLineSize::DoubleWidth: painter.scale(2, 1); break;
    case TerminalLineSize::DoubleHeightTop:
        // The scale is taken about the top edge y, so the row grows downward from it and only its
        // top half falls inside the clip.
        painter.translate(0, y);
        painter.scale(2, 2);
        painter.translate(0, -y);
        break;
    default: // the lower half: the row drawn twice as high from a row above it
        // Points map to y − h + 2(p − y): p = y + h/2 lands on y and p = y + h on y + h, so the
        // lower half fills the band.
        painter.translate(0, y - m_cellHeight);
        painter.scale(2, 2);
        painter.translate(0, -y);
        break;
    }
    return true;
}

void TerminalPainter::paintRow(QPainter &painter, const TerminalRow *row, qreal y, int columns,
                               const TerminalColorTable &colors, bool reverseVideo,
                               const TerminalCellExtras &extras)
{
    const QRgb defaultBg = qRgbOf(reverseVideo ? colors.foreground() : colors.background());
    // Filled before the null check, so an absent row still paints as blank default background.
    painter.fillRect(QRectF(0, y, columns * m_cellWidth, m_cellHeight), QColor::fromRgb(defaultBg));
    if (!row)
        return;
    if (scaleForLine(painter, row, y, columns)) {
        // Half the columns fit: the state wraps such a line at its half.
        paintCells(painter, *row, y, (columns + 1) / 2, colors, reverseVideo, extras);
        painter.restore();
    } else {
        paintCells(painter, *row, y, columns, colors, reverseVideo, extras);
    }
}

void TerminalPainter::drawCluster(QPainter &painter, const TerminalRow &row, int column, int end,
                                  qreal y, QRgb color)
{
    std::u32string chars;
    // Zero-width cells are skipped since they carry no character of their own.
    for (int c = column; c < end; ++c) {
        const TerminalCell &cell = row.cells[size_t(c)];
        if (cell.width == 0)
            continue;
        chars += char32_t(cell.codepoint);
        if (cell.combining) {
            if (const std::u32string *marks = row.marksAt(c))
                chars += *marks;
        }
    }
    const TerminalCell &first = row.cells[size_t(column)];
    const QString text = QString::fromUcs4(chars.data(), qsizetype(chars.size()));
    const QFont &font = face(first.bold, first.italic).font;
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    // With a cell width of 8, a cluster over two cells spans 16; a shaped advance of 12 is shifted
    // right by 2, while a wider one starts at the column's left edge.
    const qreal span = (end - column) * m_cellWidth;
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(color));
    painter.drawText(
        QPointF(column * m_cellWidth + std::max<qreal>(0, (span - advance) / 2), y + m_ascent), text);
}

void TerminalPainter::paintCells(QPainter &painter, const TerminalRow &rowRef, qreal y, int columns,
                                 const TerminalColorTable &colors, bool reverseVideo,
                                 const TerminalCellExtras &extras)
{
    const TerminalRow *row = &rowRef;
    const QRgb defaultBg = qRgbOf(reverseVideo ? colors.foreground() : colors.background());
    const int n = std::min(columns, row->size());

    // Backgrounds, one rectangle per run of equal colour.
    for (int c = 0; c < n;) {
        // Background runs: colours A, A, B give two rectangles, and any run in the default
        // background is skipped because paintRow already filled it.
        const QRgb bg = cellColors(row->cells[size_t(c)], colors, reverseVideo).bg;
        int end = c + 1;
        while (end < n && cellColors(row->cells[size_t(end)], colors, reverseVideo).bg == bg)
            ++end;
        if (bg != defaultBg)
            painter.fillRect(QRectF(c * m_cellWidth, y, (end - c) * m_cellWidth, m_cellHeight),
                             QColor::fromRgb(bg));
        c = end;
    }

    // Text: runs of one colour and face become one glyph run. The cells a cluster goes on over
    // (up to `drawnTo`) are drawn with it.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    const qreal baseline = y + m_ascent;
    int drawnTo = 0;
    for (int c = 0; c < n;) {
        const TerminalCell &first = row->cells[size_t(c)];
        // The start of a run skips blank cells, zero-width cells and cells already drawn as part
        // of a cluster.
        if (isBlank(first) || first.width == 0 || c < drawnTo) {
            ++c;
            continue;
        }
        const QRgb fg = cellColors(first, colors, reverseVideo).fg;
        Face &f = face(first.bold, first.italic);
        glyphs.clear();
        positions.clear();
        int end = c;
        for (; end < n; ++end) {
            const TerminalCell &cell = row->cells[size_t(end)];
            // These cells do not end the run, so a run of one colour can span spaces.
            if (cell.width == 0 || isBlank(cell) || end < drawnTo)
                continue;
            // A change of face or foreground ends the run; the outer loop resumes at this cell and
            // starts a new one.
            if (cell.bold != first.bold || cell.italic != first.italic
                || cellColors(cell, colors, reverseVideo).fg != fg)
                break;
            const int after = end + (cell.width == 2 ? 2 : 1);
            // Clusters are only looked for on rows flagged hasWideOrMarks, and only when the cell
            // after this one joins it.
            const int clusterEnd = row->hasWideOrMarks && after < n
                                        && row->cells[size_t(after)].joinsCluster()
                                     ? terminalClusterEnd(*row, end, n)
                                     : after;
            if (clusterEnd > after) {
                drawCluster(painter, *row, end, clusterEnd, y, fg);
                // The cluster is drawn at once; drawnTo keeps its later cells out of this run and
                // the ones after.
                drawnTo = clusterEnd;
                continue;
            }
            // A box character that drawBox handles is drawn right away and takes no glyph.
            if (isBoxDrawing(cell.codepoint) && drawBox(painter, cell, end, y, fg))
                continue;
            // Cells with marks get 0 so drawCell draws them as text together with their marks.
            const quint32 g = cell.combining ? 0 : f.glyph(cell.codepoint);
            if (g == 0) {
                drawCell(painter, *row, end, y, fg);
                continue;
            }
            glyphs.append(g);
            // Each glyph sits at its own cell's left edge on the baseline, which keeps text on the
            // grid whatever the glyph's advance.
            positions.append(QPointF(end * m_cellWidth, baseline));
        }
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(f.raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.setPen(QColor::fromRgb(fg));
            // The positions are absolute, so the run is drawn from the origin.
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        c = end;
    }
    // Lines are drawn after the text so they lie over it.
    paintLines(painter, *row, y, n, colors, reverseVideo, extras);
}

// Underline (in its own colour when the program gave one) and strike-through.
void TerminalPainter::paintLines(QPainter &painter, const TerminalRow &row, qreal y, int n,
                                 const TerminalColorTable &colors, bool reverseVideo,
                                 const TerminalCellExtras &extras)
{
    for (int c = 0; c < n; ++c) {
        const TerminalCell &cell = row.cells[size_t(c)];
        // Concealed cells get neither line, as their text is not shown.
        if ((!cell.underline && !cell.strike) || cell.concealed())
            continue;
        const QColor fg = QColor::fromRgb(cellColors(cell, colors, reverseVideo).fg);
        const TerminalColor underlineColor = extras.at(cell.extras()).underline;
        // With no colour of its own, the underline follows the cell's final foreground, after
        // inverse video and faint.
        const QColor underline = underlineColor.isDefault()
                                   ? fg
                                   : QColor::fromRgb(qRgbOf(colors.resolve(underlineColor, true)));
        const qreal x = c * m_cellWidth;
        const qreal w = (cell.width == 2 ? 2 : 1) * m_cellWidth;
        // An underline value of 3 is curly, 2 is double, and any other non-zero value is single.
        if (cell.underline == 3) {
            // Curly: a wave of one period a cell between the baseline and the cell's bottom.
            const qreal top = y + std::min(m_cellHeight - 3 * m_lineWidth, m_ascent + m_lineWidth);
            const qreal depth = 2 * m_lineWidth;
            QPainterPath wave(QPointF(x, top + depth / 2));
            // Steps of half a cell, so a wide cell gets four half-periods; the small tolerance
            // stops rounding from adding a step.
            for (qreal at = x; at < x + w - 0.01; at += m_cellWidth / 2) {
                // Half-periods alternate up and down, counted from the cell's left edge.
                const bool up = int(std::lround((at - x) / (m_cellWidth / 2))) % 2 == 0;
                wave.quadTo(QPointF(at + m_cellWidth / 4, up ? top - depth / 2 : top + 1.5 * depth),
                            QPointF(at + m_cellWidth / 2, top + depth / 2));
            }
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(underline, m_lineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(wave);
            painter.restore();
        } else if (cell.underline) {
            const qreal uy = y + std::min(m_cellHeight - m_lineWidth, m_ascent + m_lineWidth);
            painter.fillRect(QRectF(x, uy, w, m_lineWidth), underline);
            if (cell.underline == 2)
                painter.fillRect(QRectF(x, uy - 2 * m_lineWidth, w, m_lineWidth), underline);
        }
        if (cell.strike)
            painter.fillRect(QRectF(x, y + std::round(m_ascent * 0.65), w, m_lineWidth), fg);
    }
}

void TerminalPainter::paintCursor(QPainter &painter, const TerminalRow *row, int column, qreal y,
                                  int columns, const TerminalColorTable &colors, bool reverseVideo,
                                  bool focused, TerminalCursorShape shape)
{
    // A cursor outside the grid is not drawn.
    if (column < 0 || column >= columns)
        return;
    if (scaleForLine(painter, row, y, columns)) {
        drawCursor(painter, row, column, y, colors, reverseVideo, focused, shape);
        painter.restore();
    } else {
        drawCursor(painter, row, column, y, colors, reverseVideo, focused, shape);
    }
}

void TerminalPainter::drawCursor(QPainter &painter, const TerminalRow *row, int column, qreal y,
                                 const TerminalColorTable &colors, bool reverseVideo, bool focused,
                                 TerminalCursorShape shape)
{
    const TerminalCell &cell = cellAt(row, column);
    // A wide cell's cursor covers two columns only when the second one exists in the row.
    const int width = cell.width == 2 && row && column + 1 < row->size() ? 2 : 1;
    const QRectF rect(column * m_cellWidth, y, width * m_cellWidth, m_cellHeight);
    const Colors c = cellColors(cell, colors, reverseVideo);
    // The cursor uses the screen's default foreground, or its default background under reverse
    // video, not the cell's colours.
    const QColor cursor = QColor::fromRgb(
        qRgbOf(reverseVideo ? colors.background() : colors.foreground()));
    if (!focused) {
        painter.setPen(QPen(cursor, m_lineWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = m_lineWidth / 2;
        // Inset by half a pen width so the whole outline stays inside the cell.
        painter.drawRect(rect.adjusted(inset, inset, -inset, -inset));
        return;
    }
    // Underline and bar are as thick as two lines of the box drawings, at least a pixel.
    const qreal thickness = std::max<qreal>(1.0, 2 * m_lineWidth);
    if (shape == TerminalCursorShape::Underline) {
        painter.fillRect(QRectF(rect.left(), rect.bottom() - thickness, rect.width(), thickness),
                         cursor);
        return;
    }
    if (shape == TerminalCursorShape::Bar) {
        painter.fillRect(QRectF(rect.left(), rect.top(), thickness, rect.height()), cursor);
        return;
    }
    painter.fillRect(rect, cursor);
    // The block covers the character, so it is drawn again on top in a contrasting colour.
    if (row && !isBlank(cell) && cell.width != 0) {
        Face &f = face(cell.bold, cell.italic);
        const quint32 g = cell.combining ? 0 : f.glyph(cell.codepoint);
        // Whichever of the cell's colours differs from the block is used: a cell whose background
        // equals the cursor colour gets its foreground instead.
        const QRgb textColor = c.bg == cursor.rgb() ? c.fg : c.bg;
        if (isBoxDrawing(cell.codepoint) && drawBox(painter, cell, column, y, textColor))
            return;
        if (g == 0) {
            drawCell(painter, *row, column, y, textColor);
        } else {
            QGlyphRun run;
            run.setRawFont(f.raw);
            run.setGlyphIndexes({g});
            run.setPositions({QPointF(rect.left(), y + m_ascent)});
            painter.setPen(QColor::fromRgb(textColor));
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }
}

} // namespace wendlark
