#pragma once

#include "terminal/TerminalCellExtras.h"
#include "terminal/TerminalColorTable.h"
#include "terminal/TerminalRow.h"
#include "terminal/TerminalStateListener.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRawFont>

#include <array>

class QPainter;

namespace wendlark {

// Draws rows of cells on a fixed grid. Characters that the font has are drawn as glyph runs
// placed cell by cell, so text never drifts off the grid; others (wide scripts, symbols from
// fallback fonts, characters with combining marks) are drawn one cell at a time as plain text,
// and a grapheme cluster whose characters have cells of their own (an emoji with a skin tone, a
// flag, a family) is shaped whole over its cells. Box drawing and block elements are filled in by
// us, so lines join across cells. Double-width and double-height lines are drawn scaled.
inline QRgb qRgbOf(TerminalRgb color)
{
    return qRgb(color.red, color.green, color.blue);
}

class TerminalPainter {
public:
    TerminalPainter();

    void setFont(const QFont &font);
    qreal cellWidth() const { return m_cellWidth; }
    qreal cellHeight() const { return m_cellHeight; }

    // Paints one row across `columns` cells whose top edge is at `y`, background included.
    void paintRow(QPainter &painter, const TerminalRow *row, qreal y, int columns,
                  const TerminalColorTable &colors, bool reverseVideo, const TerminalCellExtras &extras);
    // The cursor over `column` in the shape the program asked for: a block filled with the
    // cell's character in the background colour, an underline or a bar, when focused; an outline
    // of the cell otherwise.
    void paintCursor(QPainter &painter, const TerminalRow *row, int column, qreal y, int columns,
                     const TerminalColorTable &colors, bool reverseVideo, bool focused,
                     TerminalCursorShape shape = TerminalCursorShape::Block);

private:
    struct Face {
        QFont font;
        QRawFont raw;
        std::array<quint32, 128> ascii{};
        QHash<char32_t, quint32> others;
        quint32 glyph(char32_t c);
    };
    Face &face(bool bold, bool italic) { return m_faces[(bold ? 1 : 0) + (italic ? 2 : 0)]; }
    void drawCell(QPainter &painter, const TerminalRow &row, int column, qreal y, QRgb color);
    // The cluster that starts at `column` and goes on over the cells up to `end`, shaped whole and
    // centred over them.
    void drawCluster(QPainter &painter, const TerminalRow &row, int column, int end, qreal y,
                     QRgb color);
    void paintCells(QPainter &painter, const TerminalRow &row, qreal y, int columns,
                    const TerminalColorTable &colors, bool reverseVideo,
                    const TerminalCellExtras &extras);
    void paintLines(QPainter &painter, const TerminalRow &row, qreal y, int n,
                    const TerminalColorTable &colors, bool reverseVideo,
                    const TerminalCellExtras &extras);
    // Scales the painter for a double-width or double-height row whose top is at `y`; false
    // (nothing changed) for a row of single size.
    void drawCursor(QPainter &painter, const TerminalRow *row, int column, qreal y,
                    const TerminalColorTable &colors, bool reverseVideo, bool focused,
                    TerminalCursorShape shape);
    bool scaleForLine(QPainter &painter, const TerminalRow *row, qreal y, int columns) const;
    // Box drawing and block elements, drawn as rectangles; false when the font should draw it.
    bool drawBox(QPainter &painter, const TerminalCell &cell, int column, qreal y, QRgb color);

    std::array<Face, 4> m_faces;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    qreal m_lineWidth = 1;
};

} // namespace wendlark
