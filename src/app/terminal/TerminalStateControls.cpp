// TerminalState: C0 controls, escape sequences and control sequences (CSI).
#include "terminal/TerminalState.h"

#include <algorithm>
#include <utility>

namespace wendlark {

// Handles the C0 controls that have an effect here; each call is followed by updateCursor in
// execute. BS with a pending wrap first drops it, then lands two columns before the wrap edge. For
// example, with an edge of 80 and the cursor held on column 79, it lands on 78. Without a pending
// wrap, BS never steps past the left edge.
void TerminalState::control0(unsigned char control)
{
    switch (control) {
    case '\b':
        // A pending wrap waits on the last column (under a wide character's right half too), and
        // the step back goes from there, as on xterm.
        if (std::exchange(m_pendingWrap, false))
            m_column = std::max(leftEdge(), rightEdge() - 2);
        else if (m_column > leftEdge())
            --m_column;
        break;
    case '\t': tab(1); break;
    // LF, VT and FF all feed a line; with LNM on (mode 20, m_newLine) they also return the
    // carriage.
    case '\n':
    case '\v':
    case '\f':
        lineFeed();
        if (m_newLine)
            carriageReturn();
        break;
    case '\r': carriageReturn(); break;
    // SO and SI pass m_single on, so a pending single shift still applies to the next character.
    case 0x0e: invokeCharsets(1, m_single); break; // SO
    case 0x0f: invokeCharsets(0, m_single); break; // SI
    default: break; // BEL and the rest ring nothing here
    }
}

// Dispatches ESC sequences by intermediate: charset designation, line size and DECALN, then the
// plain finals. A sequence with more than one intermediate is dropped.
void TerminalState::escapeSequence(const TerminalSequence &s, unsigned char final)
{
    if (s.moreIntermediates)
        return;
    // '(' to '+' designate G0 to G3 as 94-character sets. '0' selects DEC graphics, 'A' British,
    // and any other final ASCII. invokeCharsets runs again so that m_mapped follows the new
    // designation.
    if (s.intermediate >= '(' && s.intermediate <= '+') {
        m_charsets[size_t(s.intermediate - '(')] = final == '0' ? Charset::DecGraphics
                                                 : final == 'A' ? Charset::British
                                                                : Charset::Ascii;
        invokeCharsets(m_shift, m_single);
        return;
    }
    if (s.intermediate >= '-' && s.intermediate <= '/') {
        // A 96-character set, into G1 to G3 only; xterm's other 96-character sets are not kept.
        m_charsets[size_t(s.intermediate - ',')] = final == 'A' ? Charset::Latin1 : Charset::Ascii;
        invokeCharsets(m_shift, m_single);
        return;
    }
    if (s.intermediate == '#') {
        if (final == '8') {
            screenAlignment();
        } else if (final >= '3' && final <= '6') {
            // '3' to '6' give the DECDHL halves, DECSWL and DECDWL. m_doubleWidth keeps every
            // size, not just double width.
            const TerminalLineSize size = final == '3' ? TerminalLineSize::DoubleHeightTop
                                        : final == '4' ? TerminalLineSize::DoubleHeightBottom
                                        : final == '6' ? TerminalLineSize::DoubleWidth
                                                       : TerminalLineSize::Single;
            m_doubleWidth[size_t(m_row)] = uint8_t(size);
            m_listener.setLineSize(m_row, size);
            // Sets the cursor again under the row's new size, since rightEdge halves on a
            // double-width line.
            setCursor(m_row, m_column);
        }
        return;
    }
    if (s.intermediate)
        return;
    switch (final) {
    case '7': saveCursor(); break;
    case '8': restoreCursor(); break;
    case '=': m_appKeypad = true; break;
    case '>': m_appKeypad = false; break;
    case 'D': lineFeed(); break;
    case 'E':
        lineFeed();
        carriageReturn();
        break;
    // HTS: a tab stop at the cursor's column.
    case 'H': m_tabStops[size_t(m_column)] = true; break;
    case 'M': reverseIndex(); break;
    case '6': backIndex(); break;
    case '9': forwardIndex(); break;
    case 'c': reset(); break;
    case 'n': invokeCharsets(2, m_single); break; // LS2
    case 'o': invokeCharsets(3, m_single); break; // LS3
    case 'N': invokeCharsets(m_shift, 2); break; // SS2
    case 'O': invokeCharsets(m_shift, 3); break; // SS3
    default: break;
    }
}

// Dispatches CSI sequences: first by leader ('?' private, '>' secondary), then by intermediate,
// then by the final of plain sequences. Any other leader or intermediate is ignored.
void TerminalState::controlSequence(const TerminalSequence &s, unsigned char final)
{
    if (s.moreIntermediates)
        return;
    const char leader = s.leader;
    const char inter = s.intermediate;
    if (leader == '?') {
        if (!inter && (final == 'h' || final == 'l'))
            setDecModes(s, final == 'h');
        else if (inter == '$' && final == 'p')
            requestMode(s);
        else if (!inter && final == 'n')
            deviceStatus(s);
        else if (!inter && (final == 'J' || final == 'K'))
            final == 'J' ? eraseInDisplay(s.arg(0)) : eraseInLine(s.arg(0)); // selective: all
        return;
    }
    if (leader == '>') {
        // Secondary DA and XTVERSION are answered only for parameter 0.
        if (!inter && final == 'c' && s.arg(0) == 0)
            reply("\x1b[>1;10;0c");
        else if (!inter && final == 'q' && s.arg(0) == 0)
            reply("\x1bP>|Wendlark\x1b\\");
        return;
    }
    if (leader)
        return;
    // DECSCUSR: 0 to 2 give a block, 3 and 4 an underline, 5 and 6 a bar. 0 and odd values blink,
    // so 4 is a steady underline. Values above 6 change nothing.
    if (inter == ' ' && final == 'q') {
        const int style = s.arg(0);
        if (style <= 6) {
            m_cursorShape = style <= 2 ? TerminalCursorShape::Block
                          : style <= 4 ? TerminalCursorShape::Underline
                                       : TerminalCursorShape::Bar;
            m_cursorBlinks = style == 0 || style % 2 == 1;
        }
        return;
    }
    if (inter == ' ' && (final == '@' || final == 'A')) {
        // SL and SR: what lies within the margins slides left or right; the cursor stays.
        const int n = s.count1(0);
        scrollRect(m_top, m_bottom, m_left, m_right, 0, final == '@' ? n : -n);
        return;
    }
    if (inter == '!' && final == 'p') {
        softReset();
        return;
    }
    if (inter == '$' && final == 'p') {
        requestMode(s);
        return;
    }
    if (inter == '$') {
        rectangularArea(s, final);
        return;
    }
    // DECSACE: 2 selects rectangles, and any other value selects the stream.
    if (inter == '*' && final == 'x') {
        m_streamAttributes = s.arg(0) != 2;
        return;
    }
    if (inter == '\'' && (final == '}' || final == '~')) {
        final == '}' ? insertColumns(s.count1(0)) : deleteColumns(s.count1(0));
        return;
    }
    if (inter)
        return;

    // Each final below that takes a count reads it from the first parameter through count1.
    const int n = s.count1(0);
    switch (final) {
    case '@': insertCharacters(n); break;
    // A vertical move stops at the margin only if the cursor starts inside it. With m_top 5, CUU
    // 10 from row 7 gives max(-3, 5) = 5, but from row 3 gives max(-7, 0) = 0. m_bottom and
    // m_right are exclusive, hence the -1.
    case 'A': setCursor(std::max(m_row - n, m_row >= m_top ? m_top : 0), m_column); break;
    case 'B':
    case 'e':
        setCursor(std::min(m_row + n, m_row < m_bottom ? m_bottom - 1 : m_rows - 1), m_column);
        break;
    case 'C':
    case 'a':
        setCursor(m_row, std::min(m_column + n, m_column < m_right ? m_right - 1 : m_columns - 1));
        break;
    case 'D': setCursor(m_row, std::max(m_column - n, m_column >= m_left ? m_left : 0)); break;
    case 'E':
        setCursor(std::min(m_row + n, m_row < m_bottom ? m_bottom - 1 : m_rows - 1), m_column);
        carriageReturn();
        break;
    case 'F':
        setCursor(std::max(m_row - n, m_row >= m_top ? m_top : 0), m_column);
        carriageReturn();
        break;
    case 'G':
    // moveTo adds the origin again, so in origin mode the current row is passed relative to m_top;
    // this keeps the row unchanged.
    case '`': moveTo(m_origin ? m_row - m_top : m_row, n - 1); break;
    case 'H':
    case 'f': moveTo(s.count1(0) - 1, s.count1(1) - 1); break;
    case 'I': tab(n); break;
    case 'J': eraseInDisplay(s.arg(0)); break;
    case 'K': eraseInLine(s.arg(0)); break;
    case 'L': insertLines(n); break;
    case 'M': deleteLines(n); break;
    case 'P': deleteCharacters(n); break;
    case 'S': scrollUp(n); break;
    case 'T': scrollDown(n); break;
    case 'X':
        // ECH clips to the screen's width, not the margins, and clears a pending wrap.
        eraseInRow(m_column, std::min(m_columns, m_column + n));
        m_pendingWrap = false;
        break;
    case 'Z': backTab(n); break;
    case 'b': repeatLast(n); break;
    case 'c':
        if (s.arg(0) == 0)
            reply("\x1b[?1;2c");
        break;
    // As for CHA, the column is made relative to m_left in origin mode.
    case 'd': moveTo(n - 1, m_origin ? m_column - m_left : m_column); break;
    case 'g':
        // TBC: 0 clears the stop at the cursor, 3 clears all stops, and other values do nothing.
        if (s.arg(0) == 0)
            m_tabStops[size_t(m_column)] = false;
        else if (s.arg(0) == 3)
            std::fill(m_tabStops.begin(), m_tabStops.end(), false);
        break;
    case 'h':
    case 'l': setModes(s, final == 'h'); break;
    case 'm': selectGraphicRendition(s); break;
    case 'n': deviceStatus(s); break;
    // DECSTBM defaults to 1 and m_rows; the one-based values go to setMargins as they are.
    case 'r': setMargins(s.arg(0, 1), s.arg(1, m_rows)); break;
    case 's':
        // With left and right margins on, CSI s sets them (DECSLRM); else it saves the cursor.
        if (m_leftRightMargins)
            setHorizontalMargins(s.arg(0, 1), s.arg(1, m_columns));
        else
            saveCursor();
        break;
    case 'u': restoreCursor(); break;
    default: break;
    }
}

// Only IRM (4) and LNM (20) are kept; other ANSI modes are ignored. Parameters apply in order, so
// a repeated mode takes its last value.
void TerminalState::setModes(const TerminalSequence &s, bool on)
{
    for (int i = 0; i < s.count; ++i) {
        if (s.values[i] == 4)
            m_insert = on;
        else if (s.values[i] == 20)
            m_newLine = on;
    }
}

void TerminalState::setDecModes(const TerminalSequence &s, bool on)
{
    for (int i = 0; i < s.count; ++i)
        setDecMode(s.values[i], on);
}

// Applies one DEC private mode; setDecModes calls it for each parameter in order.
void TerminalState::setDecMode(int mode, bool on)
{
    switch (mode) {
    case 1: m_appCursor = on; break;
    // Margins go back to the full screen and the cursor goes home; the screen is cleared unless
    // DECNCSM is set.
    case 3: // DECCOLM: the width stays the panel's, the rest of the switch happens
        m_top = 0, m_bottom = m_rows;
        m_left = 0, m_right = m_columns;
        if (!m_keepOnColumnChange)
            erase(0, m_rows, 0, m_columns);
        setCursor(0, 0);
        break;
    case 5:
        if (on != m_reverse) {
            m_reverse = on;
            m_listener.setReverseVideo(on);
        }
        break;
    case 6:
        m_origin = on;
        // Homes the cursor. With origin mode on, moveTo places it at the margins' top-left.
        moveTo(0, 0);
        break;
    case 7:
        m_autowrap = on;
        // Turning autowrap off drops a pending wrap, so the next character overwrites the last
        // column.
        if (!on)
            m_pendingWrap = false;
        break;
    case 9: setMouse(Mouse::X10, on); break;
    case 12: m_cursorBlinks = on; break;
    case 25:
        m_cursorVisible = on;
        m_listener.setCursorVisible(on);
        break;
    case 47: switchScreen(on, false); break;
    case 66: m_appKeypad = on; break;
    case 69:
        m_leftRightMargins = on;
        // Turning DECLRMM off gives back the full width; the vertical margins stay.
        if (!on)
            m_left = 0, m_right = m_columns;
        break;
    case 95: m_keepOnColumnChange = on; break; // DECNCSM
    case 1000: setMouse(Mouse::Click, on); break;
    case 1002: setMouse(Mouse::Drag, on); break;
    case 1003: setMouse(Mouse::Motion, on); break;
    case 1004: m_focusReports = on; break;
    // Resetting any of 1005, 1006 or 1015 returns to the X10 encoding, even if another of these
    // was set later.
    case 1005: m_mouseProtocol = on ? MouseProtocol::Utf8 : MouseProtocol::X10; break;
    case 1006: m_mouseProtocol = on ? MouseProtocol::Sgr : MouseProtocol::X10; break;
    case 1015: m_mouseProtocol = on ? MouseProtocol::Urxvt : MouseProtocol::X10; break;
    // 1047 clears the alternate screen when leaving it, not when entering.
    case 1047: switchScreen(on, !on); break;
    case 1048: on ? saveCursor() : restoreCursor(); break;
    case 1049:
        if (on) {
            // A second set while on the alternate screen neither saves the cursor again nor clears
            // the screen, so the cursor saved on the first entry survives.
            if (!m_alternate) {
                saveCursor();
                switchScreen(true, true);
            }
        } else if (m_alternate) {
            switchScreen(false, false);
            restoreCursor();
            int row = 0;
            int column = 0;
            // The normal screen's lines may have been wrapped anew meanwhile.
            if (m_listener.cursorAfterAlternateScreen(row, column))
                setCursor(row, column);
        } else {
            // Already on the normal screen, xterm still restores its saved cursor: dialog's exit
            // sequence counts on it.
            restoreCursor();
        }
        break;
    case 2004: m_bracketedPaste = on; break;
    case 2026: m_synchronized = on; break;
    case 2027: m_graphemeClusters = on; break;
    default: break;
    }
}

// One mouse mode at a time. Resetting any mode turns mouse reporting off, so set 1002 followed by
// reset 1000 leaves it Off. Held buttons are forgotten on each change.
void TerminalState::setMouse(Mouse mode, bool on)
{
    m_mouse = on ? mode : Mouse::Off;
    m_mouseButtons = 0;
    switch (m_mouse) {
    case Mouse::Off: m_listener.setMouseMode(TerminalMouseMode::Off); break;
    // X10 and Click reach the listener as Click; x10Mouse tells them apart for the reports.
    case Mouse::X10:
    case Mouse::Click: m_listener.setMouseMode(TerminalMouseMode::Click); break;
    case Mouse::Drag: m_listener.setMouseMode(TerminalMouseMode::Drag); break;
    case Mouse::Motion: m_listener.setMouseMode(TerminalMouseMode::Motion); break;
    }
}

} // namespace wendlark
