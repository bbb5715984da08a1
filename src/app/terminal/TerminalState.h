#pragma once

#include "terminal/TerminalKey.h"
#include "terminal/TerminalParser.h"
#include "terminal/TerminalStateListener.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <vector>

namespace wendlark {

// The terminal's own state over the parser: cursor, pen, modes, margins, character sets, tab
// stops and the replies to the program's queries, as xterm keeps them. Every effect on the screen
// goes to a TerminalStateListener, which owns the grid.
class TerminalState : private TerminalParserHandler {
public:
    TerminalState(int rows, int columns, TerminalStateListener &listener);

    void write(const char *bytes, size_t length);
    void resize(int rows, int columns);
    // RIS, as if the program sent it.
    void reset();

    TerminalKeyModes keyModes() const { return {m_appCursor, m_appKeypad}; }
    bool bracketedPaste() const { return m_bracketedPaste; }
    bool focusReporting() const { return m_focusReports; }
    TerminalMouseEncoding mouseEncoding() const;
    bool x10Mouse() const { return m_mouse == Mouse::X10; }
    const TerminalCell &pen() const { return m_pen; }
    TerminalCursorShape cursorShape() const { return m_cursorShape; }
    bool cursorBlinks() const { return m_cursorBlinks; }
    // Mode 2026: the program is drawing a frame; the view waits for its end.
    bool synchronizedOutput() const { return m_synchronized; }
    // Mode 2027: a grapheme cluster takes its own width instead of the sum of its characters'.
    bool graphemeClusters() const { return m_graphemeClusters; }

    // Pointer motion: reported only when the program's mouse mode asks for it.
    void mouseMove(int row, int column, TerminalModifiers modifiers);
    // A button event at a cell; the pointer moves there first without a motion report.
    void mouseButton(int row, int column, int button, bool pressed, TerminalModifiers modifiers);
    void focusIn();
    void focusOut();

private:
    enum class Mouse : uint8_t { Off, X10, Click, Drag, Motion };
    enum class MouseProtocol : uint8_t { X10, Utf8, Sgr, Urxvt };
    // Latin1 is the 96-character ISO Latin-1 supplemental set: 0x20-0x7f stand for 0xa0-0xff.
    enum class Charset : uint8_t { Ascii, DecGraphics, British, Latin1 };

    // What DECSC keeps (each screen has its own).
    struct Saved {
        int row = 0;
        int column = 0;
        bool pendingWrap = false;
        TerminalCell pen;
        std::array<Charset, 4> charsets{};
        int shift = 0;
        bool origin = false;
        bool autowrap = true;
        TerminalColor underline;
        QByteArray link;
    };
    // The last character written, open to the marks that follow it.
    struct Glyph {
        static constexpr int kMaxChars = 16;
        int row = -1;
        int column = 0;
        int width = 1;
        int count = 0;
        bool joined = false; // goes on with the cluster of the cells before it
        char32_t chars[kMaxChars] = {};
    };
    // The pen that the last glyph is written with again when marks join it.
    TerminalCell glyphPen() const
    {
        TerminalCell pen = m_pen;
        pen.setJoinsCluster(m_last.joined);
        return pen;
    }

    // TerminalParserHandler. The listener hears where the cursor went after each, as it follows
    // the lines a glyph wraps from by the cursor's moves.
    void printAscii(const char *text, size_t length) override;
    void printCodepoint(char32_t codepoint) override;
    void execute(unsigned char control) override
    {
        control0(control);
        updateCursor();
    }
    void escape(const TerminalSequence &s, unsigned char final) override
    {
        escapeSequence(s, final);
        updateCursor();
    }
    void csi(const TerminalSequence &s, unsigned char final) override
    {
        controlSequence(s, final);
        updateCursor();
    }
    void control0(unsigned char control);
    void escapeSequence(const TerminalSequence &s, unsigned char final);
    void controlSequence(const TerminalSequence &s, unsigned char final);
    void osc(const std::string &payload) override;
    void dcs(const TerminalSequence &s, unsigned char final, const std::string &payload) override;

    // Printing.
    void printOne(char32_t codepoint, int width, bool joined = false);
    void attachMark(char32_t mark);
    bool followsLast() const;
    bool joinCluster(char32_t codepoint, int width);
    static char32_t mapCharset(Charset set, char32_t c);
    // The next printed character's set: a single shift's once, else the one invoked into GL.
    char32_t takeMapped(char32_t c);
    void invokeCharsets(int locking, int single);

    // The cursor and the screen.
    void updateCursor();
    void setCursor(int row, int column);
    void moveTo(int row, int column); // origin mode applied
    void wrapToNextLine();
    void lineFeed();
    void reverseIndex();
    void carriageReturn();
    void tab(int count);
    void backTab(int count);
    bool insideMargins() const;
    // Where a line wraps: the right margin, the screen's edge past it, half of it on a line of
    // double-width characters (DECDWL).
    int rightEdge() const
    {
        const int edge = m_column < m_right ? m_right : m_columns;
        return m_doubleWidth[size_t(m_row)] ? std::min(edge, std::max(1, m_columns / 2)) : edge;
    }
    int leftEdge() const { return m_column >= m_left ? m_left : 0; }
    void scrollUp(int count);
    void scrollDown(int count);
    void insertLines(int count);
    void deleteLines(int count);
    void insertCharacters(int count);
    void deleteCharacters(int count);
    void eraseInDisplay(int mode);
    void eraseInLine(int mode);
    void erase(int top, int bottom, int left, int right);
    void eraseInRow(int left, int right);
    void scrollRect(int top, int bottom, int left, int right, int downward, int rightward);
    void repeatLast(int count);
    void backIndex();
    void forwardIndex();
    void insertColumns(int count);
    void deleteColumns(int count);
    bool rectangleOf(const TerminalSequence &s, int first, TerminalRect &rect) const;
    void rectangularArea(const TerminalSequence &s, unsigned char final);
    void screenAlignment();

    // State saved and reset.
    void saveCursor();
    void restoreCursor();
    void softReset();
    void resetState();
    void resetTabStops();
    void setMargins(int top, int bottom);
    void setHorizontalMargins(int left, int right);

    // Modes.
    void setModes(const TerminalSequence &s, bool on);
    void setDecModes(const TerminalSequence &s, bool on);
    void setDecMode(int mode, bool on);
    void switchScreen(bool alternate, bool clear);
    void setMouse(Mouse mode, bool on);
    int decModeState(int mode) const;
    int ansiModeState(int mode) const;

    // Graphic rendition.
    void selectGraphicRendition(const TerminalSequence &s);
    int readColor(const TerminalSequence &s, int i, TerminalColor &color) const;
    void setForeground(TerminalColor color);
    // The pen takes the number of its underline colour and link (TerminalCellExtras).
    void applyExtras()
    {
        const bool none = m_underline.isDefault() && m_link.isEmpty(); // nearly always: no call
        m_pen.setExtras(none ? 0 : m_listener.cellExtras(m_underline, m_link));
    }
    void hyperlink(const QByteArray &value);

    // Replies.
    void reply(const QByteArray &bytes) { m_listener.output(bytes.constData(), size_t(bytes.size())); }
    void deviceStatus(const TerminalSequence &s);
    void requestMode(const TerminalSequence &s);
    void oscColor(int command, const std::string &value);
    void mouseReport(int code, bool pressed, TerminalModifiers modifiers, int row, int column);

    TerminalStateListener &m_listener;
    const TerminalTextWindow &m_window;
    TerminalParser m_parser;

    int m_rows;
    int m_columns;
    int m_row = 0;
    int m_column = 0;
    bool m_pendingWrap = false;
    int m_reportedRow = -1;
    int m_reportedColumn = -1;
    bool m_reportedVisible = true;
    TerminalCell m_pen;
    TerminalColor m_underline; // SGR 58, kept in the pen as its extras
    QByteArray m_link; // OSC 8, the same
    Glyph m_last;
    bool m_repeated = false; // REP printed the last character: another REP repeats nothing
    int m_breakState = 0; // the grapheme cluster rules' state after m_last's last character

    // Margins: rows [m_top, m_bottom), columns [m_left, m_right).
    int m_top = 0;
    int m_bottom = 0;
    int m_left = 0;
    int m_right = 0;
    std::vector<bool> m_tabStops;
    std::vector<uint8_t> m_doubleWidth; // per screen row: a TerminalLineSize, 0 for single

    std::array<Charset, 4> m_charsets{};
    int m_shift = 0; // the set invoked into GL: SI (0), SO (1), LS2 (2), LS3 (3)
    int m_single = 0; // SS2 (2) or SS3 (3) pending for the next character, or 0
    bool m_mapped = false; // GL is not plain ASCII, or a single shift is pending
    Saved m_saved[2];

    bool m_insert = false;
    bool m_newLine = false;
    bool m_autowrap = true;
    bool m_origin = false;
    bool m_cursorVisible = true;
    bool m_reverse = false;
    bool m_appCursor = false;
    bool m_appKeypad = false;
    bool m_bracketedPaste = false;
    bool m_focusReports = false;
    bool m_alternate = false;
    bool m_leftRightMargins = false;
    bool m_synchronized = false;
    bool m_graphemeClusters = false;
    bool m_keepOnColumnChange = false; // DECNCSM: DECCOLM leaves the screen as it is
    bool m_streamAttributes = true; // DECSACE: DECCARA and DECRARA go by lines, not rectangles
    bool m_cursorBlinks = false;
    TerminalCursorShape m_cursorShape = TerminalCursorShape::Block;

    Mouse m_mouse = Mouse::Off;
    MouseProtocol m_mouseProtocol = MouseProtocol::X10;
    int m_mouseRow = 0;
    int m_mouseColumn = 0;
    unsigned m_mouseButtons = 0;
};

} // namespace wendlark
