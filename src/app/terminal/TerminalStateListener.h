#pragma once

#include "terminal/TerminalRow.h"

#include <QByteArray>
#include <QString>

namespace wendlark {

enum class TerminalMouseMode { Off, Click, Drag, Motion };
// X10 also stands for mode 1005, which differs from it only past column 95.
enum class TerminalMouseEncoding { X10, Sgr, Urxvt };
// How the program asked the cursor to be drawn (DECSCUSR).
enum class TerminalCursorShape : uint8_t { Block, Underline, Bar };

// Where plain characters (width 1, no marks) may be stored straight into a row, without a call
// per character: columns [1, end) of `row`, when the cell there is plain or `anyCell` is set.
// The listener that owns it keeps it valid or sets `row` to -1; the state machine only reads it.
struct TerminalTextWindow {
    int row = -1;
    int end = 0;
    TerminalCell *cells = nullptr;
    bool anyCell = true; // false while wide characters or marks may be in the way

    bool accepts(int r, int column) const
    {
        if (r != row || unsigned(column - 1) >= unsigned(end - 1))
            return false;
        const TerminalCell &cell = cells[column];
        return anyCell || (cell.width == 1 && !cell.combining);
    }
};

// Rows [top, bottom) and columns [left, right) of the screen.
struct TerminalRect {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// DECCARA and DECRARA: per attribute 1 sets it (flips it when `reverse`), -1 clears it, 0 leaves it.
struct TerminalAttributeChange {
    int8_t bold = 0;
    int8_t underline = 0;
    int8_t blink = 0;
    int8_t inverse = 0;
    bool reverse = false;
};

struct TerminalCursorShift {
    int rows = 0;
    int columns = 0;
};

// What the state machine reports while it parses, in our own types. Implemented by
// TerminalEngine; the state machine knows nothing of grids or widgets.
class TerminalStateListener {
public:
    virtual ~TerminalStateListener() = default;

    // Read by the state machine before each plain character; what it does not accept goes to
    // putGlyph.
    virtual const TerminalTextWindow &textWindow() const = 0;
    // `pen` carries the current attributes; `chars` holds the base character and its marks.
    virtual void putGlyph(int row, int column, const char32_t *chars, int count, int width,
                          const TerminalCell &pen) = 0;
    virtual void moveCursor(int row, int column, bool visible) = 0;
    virtual void scrollRect(int top, int bottom, int left, int right, int downward, int rightward,
                            const TerminalCell &pen) = 0;
    virtual void eraseRect(int top, int bottom, int left, int right, const TerminalCell &pen) = 0;
    // DECCRA: the rectangle's cells copied with their top left at `row`, `column`.
    virtual void copyRect(const TerminalRect &from, int row, int column) = 0;
    // DECCARA, DECRARA: the attributes of the rectangle's cells changed.
    virtual void changeAttributes(const TerminalRect &rect, const TerminalAttributeChange &change) = 0;
    virtual void setCursorVisible(bool visible) = 0;
    virtual void setAlternateScreen(bool on) = 0;
    // Where the normal screen's cursor goes when the program leaves the alternate screen with
    // mode 1049, instead of the place it saved, when it moved with its text meanwhile (the
    // lines were wrapped anew). False when it did not move.
    virtual bool cursorAfterAlternateScreen(int &row, int &column) = 0;
    virtual void setReverseVideo(bool on) = 0;
    virtual void setMouseMode(TerminalMouseMode mode) = 0;
    virtual void setTitle(const QString &title) = 0;
    // The number cells carry for an underline colour and a link (TerminalCellExtras); 0 for none.
    virtual uint32_t cellExtras(TerminalColor underline, const QByteArray &link) = 0;
    // DECDWL, DECDHL and DECSWL: how the characters of screen row `row` are drawn.
    virtual void setLineSize(int row, TerminalLineSize size) = 0;
    // An operating system command that the state machine does not handle itself (OSC 7, ...).
    virtual void osc(int command, const QByteArray &payload) = 0;
    // ED 3: erase the saved lines.
    virtual void eraseScrollback() = 0;
    // The state machine resized; returns how far the cursor moved with its character.
    virtual TerminalCursorShift resized(int rows, int columns) = 0;
    // Bytes for the program: replies to queries, encoded keys, mouse reports.
    virtual void output(const char *bytes, size_t length) = 0;
};

} // namespace wendlark
