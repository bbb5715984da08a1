/*
 * Reads a tab's TerminalEngine grid row by row and turns each row into a ScreenLine: its text,
 * plus spans over runs of cells that look the same. snapshotOf takes every screen row together
 * with the cursor row and the history numbers. historyOf takes a range of history lines, clamped
 * to what the grid keeps. Both go through buildLine, which pads short rows with default blanks, so
 * the spans of every line add up to the column count.
 */
#include "remote/SessionViewport.h"

#include "terminal/TerminalCellColors.h"
#include "terminal/TerminalEngine.h"

#include <algorithm>

namespace wendlark {

namespace {

// The look of a cell: its colours and every style flag the engine keeps, also those a span does
// not carry, but not the underline's style.
bool sameLook(const TerminalCell &a, const TerminalCell &b)
{
    // Underline is compared only as on or off: cells that differ only in underline style stay in
    // one span, which carries just a flag.
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.italic == b.italic
        && (a.underline != 0) == (b.underline != 0) && a.inverse == b.inverse && a.strike == b.strike
        && a.blink == b.blink && a.dim == b.dim && a.concealed() == b.concealed();
}

ScreenSpan::Color spanColor(TerminalColor color)
{
    switch (color.kind()) {
    case TerminalColor::Kind::Indexed: return ScreenSpan::Color::palette(color.index());
    case TerminalColor::Kind::Rgb: {
        const uint32_t v = color.rgbValue();
        // The packed value is split by shifts and 8-bit truncation: 0x12AB34 gives red 0x12, green
        // 0xAB and blue 0x34.
        return ScreenSpan::Color::rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    }
    case TerminalColor::Kind::Default: break;
    }
    // The Default kind gives an empty Color, which leaves the colour to the page's own default.
    return ScreenSpan::Color();
}

// The colours go as the tab draws them before inverse video swaps them; the flag says to swap.
ScreenSpan span(const TerminalCell &first, int len, Appearance appearance)
{
    const TerminalCellColors colors = colorsForAppearance(first, appearance);
    ScreenSpan::Flags flags;
    flags.bold = first.bold;
    flags.italic = first.italic;
    flags.underline = first.underline != 0;
    flags.dim = first.dim;
    flags.inverse = first.inverse;
    return ScreenSpan(len, spanColor(colors.fg), spanColor(colors.bg), flags);
}

void appendCodepoint(QString &text, char32_t c)
{
    // A code point above U+FFFF becomes a surrogate pair, so U+1F600 becomes D83D DE00. Values
    // past U+10FFFF and lone surrogates become U+FFFD, which keeps the text valid UTF-16.
    if (c > 0xFFFF && c <= 0x10FFFF) {
        text.append(QChar(QChar::highSurrogate(c)));
        text.append(QChar(QChar::lowSurrogate(c)));
    } else if (c > 0xFFFF || QChar::isSurrogate(c)) {
        text.append(QChar(QChar::ReplacementCharacter));
    } else {
        text.append(QChar(char16_t(c)));
    }
}

ScreenLine buildLine(const TerminalRow *row, int cols, Appearance appearance)
{
    ScreenLine line;
    if (!row || cols <= 0)
        return line;
    line.text.reserve(cols);
    // Cells past the row's stored end are blanks in the default look.
    static const TerminalCell blank;
    // A row may store fewer cells than the width, or more; cells past cols are never read.
    const int stored = std::min(row->size(), cols);
    auto cellAt = [&](int c) -> const TerminalCell & {
        return c < stored ? row->cells[size_t(c)] : blank;
    };
    int start = 0;
    for (int c = 0; c < cols; ++c) {
        const TerminalCell &cell = cellAt(c);
        // A width-0 cell is taken by the wide character before it, and the marker keeps the column
        // in the text.
        if (cell.width == 0) {
            line.text.append(QChar(ScreenLine::kWideContinuation));
        } else if (cell.concealed()) {
            line.text.append(QLatin1Char(' ')); // the phone draws what it gets
        } else {
            // A cell with code point 0 shows as a space.
            appendCodepoint(line.text, cell.codepoint ? char32_t(cell.codepoint) : U' ');
            if (cell.combining) {
                if (const std::u32string *marks = row->marksAt(c)) {
                    for (char32_t mark : *marks)
                        appendCodepoint(line.text, mark);
                }
            }
        }
        // A change of look closes the run before it. With 5 cells looking A A B B B, c = 2 closes
        // a 2-cell span from 0, and the last 3 cells are closed after the loop.
        if (c > 0 && !sameLook(cell, cellAt(c - 1))) {
            line.spans.append(span(cellAt(start), c - start, appearance));
            start = c;
        }
    }
    // The last run is always closed here, so a line with at least one column has at least one
    // span.
    line.spans.append(span(cellAt(start), cols - start, appearance));
    return line;
}

} // namespace

TerminalScreenPayload SessionViewport::snapshotOf(const TerminalEngine &terminal, Appearance appearance)
{
    const int cols = terminal.columns();
    const int rows = terminal.rows();
    const TerminalGrid &screen = terminal.grid();
    TerminalScreenPayload payload{cols, rows, {}};
    payload.lines.reserve(rows);
    for (int r = 0; r < rows; ++r)
        payload.lines.append(buildLine(&screen.screenRow(r), cols, appearance));
    // first and top come from the same grid as the rows, so they match the lines just read.
    payload.first = screen.firstLine();
    payload.top = screen.screenLine();
    payload.light = appearance == Appearance::light;
    // The cursor row is clamped to a row on screen; with no rows it is 0.
    payload.cursorRow = std::clamp(terminal.cursorRow(), 0, std::max(0, rows - 1));
    return payload;
}

QList<ScreenLine> SessionViewport::historyOf(const TerminalEngine &terminal, qint64 start, qint64 end,
                                             Appearance appearance)
{
    const TerminalGrid &grid = terminal.grid();
    start = std::max(start, grid.firstLine());
    end = std::min(end, grid.screenLine());
    QList<ScreenLine> lines;
    if (start >= end)
        return lines;
    lines.reserve(end - start);
    // Each line is built before the next is read: a history line stays readable only so long.
    for (qint64 n = start; n < end; ++n)
        lines.append(buildLine(grid.line(n), terminal.columns(), appearance));
    return lines;
}

} // namespace wendlark
