#pragma once

#include <QList>
#include <QRect>

namespace wendlark {

// One filled rectangle of a character we draw ourselves, in whole device pixels from the cell's
// top-left corner, with the opacity of the foreground colour it is filled in (shades are partial).
struct BoxPiece {
    QRect rect;
    int alpha = 255;
    friend bool operator==(const BoxPiece &, const BoxPiece &) = default;
};

constexpr bool isBoxDrawing(char32_t c)
{
    return c >= 0x2500 && c <= 0x259F;
}

// Width in device pixels of a light line for cells `cellHeight` device pixels tall; heavy lines are
// twice as wide. Taken from the nominal cell height so every row of a screen agrees.
int boxLightStroke(int cellHeight);

// The rectangles that draw `c` (box drawing and block elements) in a cell of `cell` device pixels,
// light lines `light` pixels wide. Lines are centred the same way in every cell of a column or row
// and run to the edges they continue through, so neighbouring cells join without a gap. Empty for
// characters left to the font (diagonals, and anything outside the range).
QList<BoxPiece> boxDrawingPieces(char32_t c, QSize cell, int light);

} // namespace wendlark
