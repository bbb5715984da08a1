// TerminalState: erasing in a line, editing by columns and rectangles (DECBI, DECFI, DECIC,
// DECDC and the rectangular area operations), as xterm does them.
#include "terminal/TerminalState.h"

#include <algorithm>

namespace wendlark {

void TerminalState::eraseInLine(int mode)
{
    switch (mode) {
    case 0: eraseInRow(m_column, m_columns); break;
    case 1: eraseInRow(0, m_column + 1); break;
    case 2: eraseInRow(0, m_columns); break;
    default: break;
    }
    m_pendingWrap = false;
}

// EL and ECH leave the line's size alone, as xterm does: only ED, DECALN and the like make a line
// they erase whole single width again.
void TerminalState::eraseInRow(int left, int right)
{
    const uint8_t size = m_doubleWidth[size_t(m_row)];
    erase(m_row, m_row + 1, left, right);
    if (size && !m_doubleWidth[size_t(m_row)]) {
        m_doubleWidth[size_t(m_row)] = size;
        m_listener.setLineSize(m_row, TerminalLineSize(size));
    }
}

// DECBI: back one column, or at the left margin the text within the margins moves right.
void TerminalState::backIndex()
{
    m_pendingWrap = false;
    if (m_column > m_left || (m_column > 0 && m_column < m_left))
        setCursor(m_row, m_column - 1);
    else if (m_column == m_left && m_row >= m_top && m_row < m_bottom)
        scrollRect(m_top, m_bottom, m_left, m_right, 0, -1);
}

// DECFI: forward one column, or at the right margin the text within the margins moves left.
void TerminalState::forwardIndex()
{
    m_pendingWrap = false;
    if (m_column == m_right - 1) {
        if (m_row >= m_top && m_row < m_bottom)
            scrollRect(m_top, m_bottom, m_left, m_right, 0, 1);
    } else if (m_column < m_columns - 1) {
        setCursor(m_row, m_column + 1);
    }
}

// DECIC and DECDC: columns inserted or deleted at the cursor's, within the margins.
void TerminalState::insertColumns(int count)
{
    if (insideMargins())
        scrollRect(m_top, m_bottom, m_column, m_right, 0, -count);
    m_pendingWrap = false;
}

void TerminalState::deleteColumns(int count)
{
    if (insideMargins())
        scrollRect(m_top, m_bottom, m_column, m_right, 0, count);
    m_pendingWrap = false;
}

// The rectangle of arguments `first` to `first + 3` (top, left, bottom, right; 1-based, to the
// screen's end by default), relative to the margins and clipped to them in origin mode. False
// when it is empty.
bool TerminalState::rectangleOf(const TerminalSequence &s, int first, TerminalRect &rect) const
{
    const int top = m_origin ? m_top : 0;
    const int left = m_origin ? m_left : 0;
    const int bottom = m_origin ? m_bottom : m_rows;
    const int right = m_origin ? m_right : m_columns;
    rect.top = top + s.count1(first) - 1;
    rect.left = left + s.count1(first + 1) - 1;
    rect.bottom = std::min(bottom, s.arg(first + 2) > 0 ? top + s.arg(first + 2) : bottom);
    rect.right = std::min(right, s.arg(first + 3) > 0 ? left + s.arg(first + 3) : right);
    return rect.top < rect.bottom && rect.left < rect.right;
}

void TerminalState::rectangularArea(const TerminalSequence &s, unsigned char final)
{
    TerminalRect rect;
    switch (final) {
    case 'x': { // DECFRA: filled with one character in the current rendition
        const int c = s.arg(0);
        if (!((c >= 32 && c <= 126) || (c >= 160 && c <= 255)) || !rectangleOf(s, 1, rect))
            return;
        const char32_t ch = mapCharset(m_charsets[size_t(m_shift)], char32_t(c));
        for (int r = rect.top; r < rect.bottom; ++r) {
            for (int column = rect.left; column < rect.right; ++column)
                m_listener.putGlyph(r, column, &ch, 1, 1, m_pen);
        }
        break;
    }
    case 'z': // DECERA
    case '{': // DECSERA: no cell is protected, so every one is erased
        if (rectangleOf(s, 0, rect))
            erase(rect.top, rect.bottom, rect.left, rect.right);
        break;
    case 'v': { // DECCRA: pages are not kept, only the rectangle's place on this one
        if (!rectangleOf(s, 0, rect))
            return;
        const int row = (m_origin ? m_top : 0) + s.count1(5) - 1;
        const int column = (m_origin ? m_left : 0) + s.count1(6) - 1;
        if (row < m_rows && column < m_columns)
            m_listener.copyRect(rect, row, column);
        break;
    }
    case 'r': // DECCARA
    case 't': { // DECRARA
        if (!rectangleOf(s, 0, rect))
            return;
        TerminalAttributeChange change;
        change.reverse = final == 't';
        for (int i = 4; i < std::max(s.count, 5); ++i) {
            const int p = s.arg(i);
            // Reversing knows only 0 (all four) and the attributes by name.
            const int8_t on = 1;
            const int8_t off = change.reverse ? 0 : -1;
            if (p == 0)
                change.bold = change.underline = change.blink = change.inverse = change.reverse ? on
                                                                                                : off;
            else if (p == 1 || p == 22)
                change.bold = p == 1 ? on : off;
            else if (p == 4 || p == 24)
                change.underline = p == 4 ? on : off;
            else if (p == 5 || p == 25)
                change.blink = p == 5 ? on : off;
            else if (p == 7 || p == 27)
                change.inverse = p == 7 ? on : off;
        }
        // By lines (DECSACE's default), from the top left to the bottom right, the lines running
        // between the margins in origin mode and across the screen otherwise.
        const int lineLeft = m_origin ? m_left : 0;
        const int lineRight = m_origin ? m_right : m_columns;
        for (int r = rect.top; r < rect.bottom; ++r) {
            const bool first = r == rect.top, last = r == rect.bottom - 1;
            const int left = !m_streamAttributes || first ? rect.left : lineLeft;
            const int right = !m_streamAttributes || last ? rect.right : lineRight;
            if (left < right)
                m_listener.changeAttributes({r, r + 1, left, right}, change);
        }
        break;
    }
    default: break;
    }
    m_last.row = -1;
}

} // namespace wendlark
