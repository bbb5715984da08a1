#include "terminal/TerminalState.h"

#include "terminal/TerminalUnicode.h"

#include <algorithm>

namespace wendlark {

namespace {

// DEC Special Graphics for 0x5f-0x7e: the line-drawing set.
constexpr char16_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

bool plainCell(const TerminalCell &c)
{
    return c.width == 1 && !c.combining;
}

} // namespace

TerminalState::TerminalState(int rows, int columns, TerminalStateListener &listener)
    : m_listener(listener)
    , m_window(listener.textWindow())
    , m_parser(*this)
    , m_rows(std::max(1, rows))
    , m_columns(std::max(1, columns))
{
    m_doubleWidth.assign(size_t(m_rows), 0);
    resetState();
}

void TerminalState::write(const char *bytes, size_t length)
{
    m_parser.feed(bytes, length);
    updateCursor();
}

// ---- printing ----

void TerminalState::printAscii(const char *text, size_t length)
{
    const TerminalTextWindow &w = m_window;
    size_t i = 0;
    while (i < length) {
        if (!m_mapped && !m_insert && !m_pendingWrap && w.accepts(m_row, m_column)) {
            // Along a row already open to plain text, characters are stored without a call each;
            // the listener keeps the window short of the last two columns, where lines wrap.
            const int limit = std::min(w.end, rightEdge() - 1);
            TerminalCell *cells = w.cells;
            const size_t start = i;
            while (i < length && m_column < limit && (w.anyCell || plainCell(cells[m_column]))) {
                m_pen.storeWithCodepoint(cells[m_column], char32_t(text[i]));
                ++m_column;
                ++i;
            }
            if (i > start) {
                m_breakState = 0;
                m_last.row = m_row;
                m_last.column = m_column - 1;
                m_last.width = 1;
                m_last.count = 1;
                m_last.joined = false;
                m_last.chars[0] = char32_t(text[i - 1]);
                m_repeated = false;
                continue;
            }
        }
        printOne(takeMapped(char32_t(text[i])), 1);
        ++i;
    }
    updateCursor();
}

void TerminalState::printCodepoint(char32_t codepoint)
{
    if (m_single)
        invokeCharsets(m_shift, 0); // a single shift covers the next character, whatever it is
    const int width = TerminalUnicode::width(codepoint);
    const bool joins = followsLast() && m_last.count < Glyph::kMaxChars
                    && !TerminalUnicode::breaksBefore(m_last.chars[m_last.count - 1], codepoint,
                                                      m_breakState);
    if (joins && joinCluster(codepoint, width)) {
        // kept with its cluster
    } else if (width == 0) {
        attachMark(codepoint);
    } else {
        printOne(codepoint, width, joins && !m_graphemeClusters);
    }
    updateCursor();
}

// The cursor still stands right after the last character written (or on it, waiting to wrap).
bool TerminalState::followsLast() const
{
    const Glyph &g = m_last;
    if (g.row != m_row || g.row < 0)
        return false;
    return m_pendingWrap ? m_column == g.column : m_column == g.column + g.width;
}

// A character that continues the last one's grapheme cluster joins its cell. Without mode 2027
// only those of no width join (marks, ZWJ, VS16): a program that counts with wcwidth moves over
// and rewrites each character that takes a cell on its own (readline deletes one regional
// indicator of a flag), so each keeps its own cell. With mode 2027 the program counts clusters:
// the cluster takes its own width, 2 for emoji presentation (VS16), flags and anything wide.
bool TerminalState::joinCluster(char32_t codepoint, int width)
{
    Glyph &g = m_last;
    if (!m_graphemeClusters && width > 0)
        return false;
    const bool regional = codepoint >= 0x1F1E6 && codepoint <= 0x1F1FF;
    const int joined = m_graphemeClusters
                         ? (codepoint == 0xFE0F || regional ? 2 : std::max(g.width, width))
                         : g.width;
    if (joined > 2)
        return false;
    int edge = rightEdge();
    if (joined > g.width && g.column + joined > edge) {
        // It no longer fits before the edge: the whole cluster goes to the next line.
        if (!m_autowrap || joined > edge - leftEdge())
            return false;
        // Blanked by a write of its own, so the row still reads as wrapped onto the next.
        const Glyph cluster = g;
        const char32_t blank = 0;
        m_listener.putGlyph(g.row, g.column, &blank, 1, 1, m_pen);
        m_column = g.column;
        wrapToNextLine();
        g = cluster;
        g.row = m_row;
        g.column = m_column;
        edge = rightEdge();
    }
    g.chars[g.count++] = codepoint;
    g.width = joined;
    m_listener.putGlyph(g.row, g.column, g.chars, g.count, g.width, glyphPen());
    if (g.column + g.width >= edge) {
        m_column = g.column;
        m_pendingWrap = m_autowrap;
    } else {
        m_column = g.column + g.width;
    }
    return true;
}

char32_t TerminalState::mapCharset(Charset set, char32_t c)
{
    switch (set) {
    case Charset::DecGraphics: return c >= 0x5f && c <= 0x7e ? char32_t(kDecGraphics[c - 0x5f]) : c;
    case Charset::British: return c == '#' ? char32_t(0xA3) : c;
    case Charset::Latin1: return c >= 0x20 && c <= 0x7f ? c + 0x80 : c;
    default: return c;
    }
}

char32_t TerminalState::takeMapped(char32_t c)
{
    if (!m_mapped)
        return c;
    if (!m_single)
        return mapCharset(m_charsets[size_t(m_shift)], c);
    const Charset set = m_charsets[size_t(m_single)];
    invokeCharsets(m_shift, 0);
    return mapCharset(set, c);
}

void TerminalState::invokeCharsets(int locking, int single)
{
    m_shift = locking;
    m_single = single;
    m_mapped = single || m_charsets[size_t(m_shift)] != Charset::Ascii;
}

// A mark joins the character before the cursor, also while the cursor waits to wrap after it,
// and when it comes in a later write.
void TerminalState::attachMark(char32_t mark)
{
    Glyph &g = m_last;
    if (!followsLast() || g.count >= Glyph::kMaxChars)
        return;
    g.chars[g.count++] = mark;
    m_listener.putGlyph(g.row, g.column, g.chars, g.count, g.width, glyphPen());
}

// `joined`: it goes on with the cluster of the character before it, in cells of its own as
// wcwidth counts it; the cells say so, and the view draws the cluster whole over them.
void TerminalState::printOne(char32_t codepoint, int width, bool joined)
{
    int edge = rightEdge();
    if (m_pendingWrap) {
        if (m_autowrap)
            wrapToNextLine();
        m_pendingWrap = false;
        edge = rightEdge();
    } else if (m_column + width > edge) {
        // A wide character that does not fit in the last column.
        if (m_autowrap)
            wrapToNextLine();
        else
            m_column = std::max(0, edge - width);
        edge = rightEdge();
    }
    if (m_insert)
        scrollRect(m_row, m_row + 1, m_column, edge, 0, -width);
    if (joined) {
        TerminalCell pen = m_pen;
        pen.setJoinsCluster(true);
        m_listener.putGlyph(m_row, m_column, &codepoint, 1, width, pen);
    } else {
        m_listener.putGlyph(m_row, m_column, &codepoint, 1, width, m_pen);
        m_breakState = 0;
    }
    m_last.row = m_row;
    m_last.column = m_column;
    m_last.width = width;
    m_last.count = 1;
    m_last.joined = joined;
    m_last.chars[0] = codepoint;
    m_repeated = false;
    if (m_column + width >= edge)
        m_pendingWrap = m_autowrap; // the cursor waits on the last character
    else
        m_column += width;
}

void TerminalState::repeatLast(int count)
{
    // Only a character printed right before is repeated; REP's own output is not (xterm).
    if (m_last.row < 0 || m_last.count != 1 || m_repeated)
        return;
    const char32_t c = m_last.chars[0];
    const int width = m_last.width;
    count = std::min(count, m_rows * m_columns);
    for (int i = 0; i < count; ++i)
        printOne(c, width);
    m_repeated = true;
}

// ---- the cursor ----

void TerminalState::updateCursor()
{
    if (m_row != m_reportedRow || m_column != m_reportedColumn || m_cursorVisible != m_reportedVisible) {
        m_reportedRow = m_row;
        m_reportedColumn = m_column;
        m_reportedVisible = m_cursorVisible;
        m_listener.moveCursor(m_row, m_column, m_cursorVisible);
    }
}

void TerminalState::setCursor(int row, int column)
{
    m_row = std::clamp(row, 0, m_rows - 1);
    const int width = m_doubleWidth[size_t(m_row)] ? std::max(1, m_columns / 2) : m_columns;
    m_column = std::clamp(column, 0, width - 1);
    m_pendingWrap = false;
}

void TerminalState::moveTo(int row, int column)
{
    if (m_origin) {
        setCursor(std::clamp(row + m_top, m_top, m_bottom - 1),
                  std::clamp(column + m_left, m_left, m_right - 1));
    } else {
        setCursor(row, column);
    }
}

bool TerminalState::insideMargins() const
{
    return m_row >= m_top && m_row < m_bottom && m_column >= m_left && m_column < m_right;
}

void TerminalState::wrapToNextLine()
{
    m_column = leftEdge();
    m_pendingWrap = false;
    lineFeed();
}

void TerminalState::lineFeed()
{
    m_pendingWrap = false;
    if (m_row == m_bottom - 1) {
        if (m_column >= m_left && m_column < m_right)
            scrollUp(1);
    } else if (m_row < m_rows - 1) {
        setCursor(m_row + 1, m_column);
    }
}

void TerminalState::reverseIndex()
{
    m_pendingWrap = false;
    if (m_row == m_top) {
        if (m_column >= m_left && m_column < m_right)
            scrollDown(1);
    } else if (m_row > 0) {
        setCursor(m_row - 1, m_column);
    }
}

void TerminalState::carriageReturn()
{
    m_column = leftEdge();
    m_pendingWrap = false;
}

void TerminalState::tab(int count)
{
    // On the last column with a wrap pending there is no stop further on, and the wrap stays
    // pending: the next character goes to the next line (xterm).
    if (m_pendingWrap)
        return;
    const int edge = rightEdge() - 1;
    int c = m_column;
    while (count-- > 0 && c < edge) {
        ++c;
        while (c < edge && !m_tabStops[size_t(c)])
            ++c;
    }
    m_column = c;
    m_pendingWrap = false;
}

void TerminalState::backTab(int count)
{
    const int edge = leftEdge();
    int c = m_column;
    while (count-- > 0 && c > edge) {
        --c;
        while (c > edge && !m_tabStops[size_t(c)])
            --c;
    }
    m_column = c;
    m_pendingWrap = false;
}

// ---- the screen ----

void TerminalState::scrollRect(int top, int bottom, int left, int right, int downward, int rightward)
{
    if (top >= bottom || left >= right)
        return;
    m_listener.scrollRect(top, bottom, left, right, downward, rightward, m_pen);
    m_last.row = -1;
    if (left == 0 && right == m_columns && rightward == 0) {
        // Double-width lines move with their text.
        auto first = m_doubleWidth.begin() + top;
        auto last = m_doubleWidth.begin() + bottom;
        const int n = std::min(std::abs(downward), bottom - top);
        if (downward > 0) {
            std::move(first + n, last, first);
            std::fill(last - n, last, 0);
        } else {
            std::move_backward(first, last - n, last);
            std::fill(first, first + n, 0);
        }
    }
}

void TerminalState::erase(int top, int bottom, int left, int right)
{
    if (top >= bottom || left >= right)
        return;
    m_listener.eraseRect(top, bottom, left, right, m_pen);
    m_last.row = -1;
    if (left == 0 && right >= m_columns) // a line erased whole is single width again
        std::fill(m_doubleWidth.begin() + top, m_doubleWidth.begin() + bottom, 0);
}

void TerminalState::scrollUp(int count)
{
    scrollRect(m_top, m_bottom, m_left, m_right, count, 0);
}

void TerminalState::scrollDown(int count)
{
    scrollRect(m_top, m_bottom, m_left, m_right, -count, 0);
}

void TerminalState::insertLines(int count)
{
    if (!insideMargins())
        return;
    scrollRect(m_row, m_bottom, m_left, m_right, -count, 0);
    m_column = m_left;
    m_pendingWrap = false;
}

void TerminalState::deleteLines(int count)
{
    if (!insideMargins())
        return;
    scrollRect(m_row, m_bottom, m_left, m_right, count, 0);
    m_column = m_left;
    m_pendingWrap = false;
}

void TerminalState::insertCharacters(int count)
{
    if (m_column < m_left || m_column >= m_right)
        return;
    scrollRect(m_row, m_row + 1, m_column, m_right, 0, -count);
    m_pendingWrap = false;
}

void TerminalState::deleteCharacters(int count)
{
    if (m_column < m_left || m_column >= m_right)
        return;
    scrollRect(m_row, m_row + 1, m_column, m_right, 0, count);
    m_pendingWrap = false;
}

void TerminalState::eraseInDisplay(int mode)
{
    switch (mode) {
    case 0:
        erase(m_row, m_row + 1, m_column, m_columns);
        erase(m_row + 1, m_rows, 0, m_columns);
        break;
    case 1:
        erase(0, m_row, 0, m_columns);
        erase(m_row, m_row + 1, 0, m_column + 1);
        break;
    case 2: erase(0, m_rows, 0, m_columns); break;
    case 3: m_listener.eraseScrollback(); break;
    default: break;
    }
    m_pendingWrap = false;
}

// DECALN: the screen filled with E, margins reset, the cursor home.
void TerminalState::screenAlignment()
{
    m_top = 0, m_bottom = m_rows, m_left = 0, m_right = m_columns;
    TerminalCell pen;
    const TerminalCell saved = m_pen;
    m_pen = pen;
    for (int r = 0; r < m_rows; ++r) {
        // Each row is erased first, which also tells the listener that no line wraps onto it.
        erase(r, r + 1, 0, m_columns);
        for (int c = 0; c < m_columns; ++c) {
            const char32_t e = U'E';
            m_listener.putGlyph(r, c, &e, 1, 1, pen);
        }
    }
    m_pen = saved;
    m_last.row = -1;
    setCursor(0, 0);
}

// ---- resizing and resets ----

void TerminalState::resize(int rows, int columns)
{
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    // A cursor waiting at the right edge moves on with a wider row: what follows belongs after it.
    if (m_pendingWrap && m_column < columns - 1) {
        m_pendingWrap = false;
        ++m_column;
    }
    const TerminalCursorShift shift = m_listener.resized(rows, columns);
    m_rows = rows;
    m_columns = columns;
    m_doubleWidth.assign(size_t(rows), 0);
    m_row = std::clamp(m_row + shift.rows, 0, rows - 1);
    m_column = std::clamp(m_column + shift.columns, 0, columns - 1);
    if (m_pendingWrap && m_column != columns - 1)
        m_pendingWrap = false;
    m_top = 0, m_bottom = rows;
    m_left = 0, m_right = columns;
    const size_t before = m_tabStops.size();
    m_tabStops.resize(size_t(columns));
    for (size_t c = before; c < m_tabStops.size(); ++c)
        m_tabStops[c] = c % 8 == 0;
    for (Saved &s : m_saved) {
        s.row = std::min(s.row, rows - 1);
        s.column = std::min(s.column, columns - 1);
    }
    m_last.row = -1;
    m_reportedRow = -1;
    updateCursor();
}

void TerminalState::resetTabStops()
{
    m_tabStops.assign(size_t(m_columns), false);
    for (size_t c = 0; c < m_tabStops.size(); c += 8)
        m_tabStops[c] = true;
}

void TerminalState::softReset()
{
    m_cursorVisible = true;
    m_insert = false;
    m_origin = false;
    m_autowrap = true;
    m_appCursor = false;
    m_appKeypad = false;
    m_top = 0, m_bottom = m_rows;
    m_leftRightMargins = false;
    m_left = 0, m_right = m_columns;
    m_charsets = {};
    invokeCharsets(0, 0);
    m_pen = TerminalCell();
    m_underline = TerminalColor();
    applyExtras(); // a link stays open over a soft reset, as it does over SGR 0
    m_saved[m_alternate ? 1 : 0] = Saved();
    m_pendingWrap = false;
}

void TerminalState::resetState()
{
    m_link.clear();
    softReset();
    m_newLine = false;
    m_reverse = false;
    m_bracketedPaste = false;
    m_focusReports = false;
    m_synchronized = false;
    m_graphemeClusters = false;
    m_streamAttributes = true;
    m_keepOnColumnChange = false;
    m_cursorBlinks = false;
    m_cursorShape = TerminalCursorShape::Block;
    m_mouse = Mouse::Off;
    m_mouseProtocol = MouseProtocol::X10;
    m_mouseButtons = 0;
    m_saved[0] = m_saved[1] = Saved();
    m_last.row = -1;
    m_row = m_column = 0;
    std::fill(m_doubleWidth.begin(), m_doubleWidth.end(), 0);
    resetTabStops();
}

void TerminalState::reset()
{
    m_parser.reset();
    if (m_alternate)
        switchScreen(false, false);
    if (m_reverse)
        m_listener.setReverseVideo(false);
    m_listener.setMouseMode(TerminalMouseMode::Off);
    // The colours the program set go back to the appearance's, as OSC 104, 110 and 111 reset them.
    for (int command : {104, 110, 111})
        m_listener.osc(command, QByteArray());
    resetState();
    m_listener.setCursorVisible(true);
    erase(0, m_rows, 0, m_columns);
    updateCursor();
}

void TerminalState::saveCursor()
{
    Saved &s = m_saved[m_alternate ? 1 : 0];
    s.row = m_row;
    s.column = m_column;
    s.pendingWrap = m_pendingWrap;
    s.pen = m_pen;
    s.charsets = m_charsets;
    s.shift = m_shift;
    s.origin = m_origin;
    s.autowrap = m_autowrap;
    s.underline = m_underline;
    s.link = m_link;
}

void TerminalState::restoreCursor()
{
    const Saved &s = m_saved[m_alternate ? 1 : 0];
    setCursor(s.row, s.column);
    m_pendingWrap = s.pendingWrap && m_column == s.column;
    m_pen = s.pen;
    m_charsets = s.charsets;
    invokeCharsets(s.shift, 0);
    m_origin = s.origin;
    m_autowrap = s.autowrap;
    m_underline = s.underline;
    m_link = s.link;
    applyExtras(); // the number saved may have been given to another pair since
}

void TerminalState::setMargins(int top, int bottom)
{
    top = std::max(1, top);
    bottom = bottom <= 0 ? m_rows : std::min(bottom, m_rows);
    if (top >= bottom)
        return;
    m_top = top - 1;
    m_bottom = bottom;
    moveTo(0, 0);
}

void TerminalState::setHorizontalMargins(int left, int right)
{
    left = std::max(1, left);
    right = right <= 0 ? m_columns : std::min(right, m_columns);
    if (left >= right)
        return;
    m_left = left - 1;
    m_right = right;
    moveTo(0, 0);
}

void TerminalState::switchScreen(bool alternate, bool clear)
{
    if (alternate == m_alternate)
        return;
    if (!alternate && clear)
        erase(0, m_rows, 0, m_columns);
    updateCursor();
    m_alternate = alternate;
    m_listener.setAlternateScreen(alternate);
    if (alternate && clear)
        erase(0, m_rows, 0, m_columns);
    m_last.row = -1;
}

} // namespace wendlark
