#pragma once

#include "terminal/TerminalCellExtras.h"
#include "terminal/TerminalColorTable.h"
#include "terminal/TerminalGrid.h"
#include "terminal/TerminalKey.h"
#include "terminal/TerminalSearch.h"
#include "terminal/TerminalStateListener.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>

namespace wendlark {

class TerminalState;

// A terminal without a window: program output goes in, a grid of cells and the state the program
// set come out, and keys, pastes and mouse events become bytes for the program. Everything the
// program should receive, replies to its queries included, leaves through bytesForProgram().
class TerminalEngine : public QObject, private TerminalStateListener {
    Q_OBJECT

public:
    // Who made bytes for the program: the user typed them (keys, text, a paste), or the terminal
    // reports on its own (replies to the program's queries, mouse and focus reports). Only typed
    // bytes make a tab typed-in.
    enum class ProgramInput { typed, reported };
    Q_ENUM(ProgramInput)

    static constexpr int kScrollbackLines = 10000;
    // The most text a program may put on the clipboard at once (OSC 52); more is ignored.
    static constexpr qsizetype kMaxClipboardBytes = 256 * 1024;

    TerminalEngine(int columns, int rows, QObject *parent = nullptr,
                   int scrollbackLines = kScrollbackLines);
    ~TerminalEngine() override;

    void feed(QByteArrayView bytes);
    void resize(int columns, int rows);
    int columns() const { return m_primary.columns(); }
    int rows() const { return m_primary.rows(); }

    // What the program set.
    bool isAlternateScreen() const { return m_alternateScreen; }
    TerminalMouseMode mouseMode() const { return m_mouseMode; }
    bool isReverseVideo() const { return m_reverseVideo; }
    QString title() const { return m_title; }
    // The last OSC 7 report as sent (usually a file:// URL); empty before the first.
    QString directory() const { return m_directory; }
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    bool isCursorVisible() const { return m_cursorVisible; }
    TerminalCursorShape cursorShape() const;
    bool isCursorBlinking() const;
    // Mode 2026: the program is drawing a frame; a view shows the screen again when it ends.
    bool isSynchronizedOutput() const;
    // Mode 2027: a grapheme cluster takes its own width, not the sum of its characters'.
    bool isGraphemeClusterMode() const;
    // Both screens, whichever is shown.
    const TerminalGrid &primaryGrid() const { return m_primary; }
    const TerminalGrid &alternateGrid() const { return m_alternate; }
    const TerminalCell &pen() const;
    // What a cell's extras number names: its underline colour and link.
    const TerminalCellExtras &cellExtras() const { return m_extras; }

    // The appearance's colours with those the program set (OSC 4, 10, 11) over them.
    const TerminalColorTable &colors() const { return m_colors; }
    // Recolours the whole screen: the cells keep what the program asked for.
    void setColors(const TerminalColorTable &colors);

    // The screen as displayed: row 0 is the top of the view, which may be scrolled back.
    const TerminalGrid &grid() const { return m_alternateScreen ? m_alternate : m_primary; }
    qint64 displayedLine(int row) const { return grid().screenLine() - scrollOffset() + row; }
    const TerminalRow *displayedRow(int row) const { return grid().line(displayedLine(row)); }
    QString displayedRowText(int row) const;
    QString lineText(qint64 line) const;

    // Scrolling back; position 0 is the top of the scrollback, 1 the bottom.
    bool canScroll() const { return grid().scrollbackCount() > 0; }
    int scrollOffset() const { return m_alternateScreen ? 0 : m_scrollOffset; }
    double scrollPosition() const;
    void scrollToPosition(double position);
    // Negative: up into the scrollback.
    void scrollLines(int lines);
    void scrollToBottom() { setScrollOffset(0); }
    void clearScrollback();
    // Scrolls as little as needed to show `line`.
    void scrollToShow(qint64 line);

    // Search from the current match, or from the top (forward) or bottom (backward) of the view;
    // the view scrolls to the match.
    std::optional<TerminalMatch> find(const QString &text, bool backward);
    std::optional<TerminalMatch> currentMatch() const { return m_match; }
    void clearSearch() { m_match.reset(); }

    // Input for the program.
    void sendKey(TerminalKey key, TerminalModifiers modifiers = NoModifier);
    void sendText(QStringView text, TerminalModifiers modifiers = NoModifier);
    void sendBytes(QByteArrayView bytes);
    // Bracketed when the program asked for it (mode 2004); line feeds become carriage returns.
    void paste(const QString &text);
    bool isBracketedPaste();
    TerminalKeyModes keyModes();
    bool isFocusReporting();
    TerminalMouseEncoding mouseEncoding();
    // Mode 9: presses only; mouseMode() then reads Click.
    bool isX10Mouse() const;
    // Buttons 1-3 and wheel buttons 4 (up) and 5 (down), at a cell of the screen.
    void mouseButton(int row, int column, int button, bool pressed, TerminalModifiers modifiers);
    void mouseMove(int row, int column, TerminalModifiers modifiers);
    // One wheel press report per tick, at the cell.
    void wheel(int row, int column, bool up, int ticks, TerminalModifiers modifiers);
    void setFocused(bool focused);

    bool isDamaged() const { return grid().isDamaged(); }
    void clearDamage()
    {
        m_primary.clearDamage();
        m_alternate.clearDamage();
        m_window.row = -1; // the next write marks its row again
    }

signals:
    void bytesForProgram(const QByteArray &bytes, wendlark::TerminalEngine::ProgramInput origin);
    // The grid took a new size (whoever asked for it: a view, a font, a restore).
    void sizeChanged(int columns, int rows);
    void colorsChanged();
    void titleChanged(const QString &title);
    void directoryChanged(const QString &directory);
    // The program set the clipboard (OSC 52). It is never read back to a program.
    void clipboardTextSet(const QString &text);
    void alternateScreenChanged(bool on);
    // The displayed part of the scrollback moved (by the user or with new lines while scrolled).
    void scrollPositionChanged(double position);
    // Once per feed that changed the screen or the cursor.
    void contentChanged();

private:
    TerminalGrid &active() { return m_alternateScreen ? m_alternate : m_primary; }
    void setScrollOffset(int offset);
    void emitBatch(QByteArray &&bytes, ProgramInput origin);
    void replyWithColor(const QByteArray &prefix, TerminalRgb color);
    void setProgramColor(int slot, const QByteArray &spec);
    void applyColors();
    void paletteCommand(const QByteArray &payload);
    void clipboardCommand(const QByteArray &payload);
    void markExtrasInUse(const std::function<void(uint32_t)> &mark) const;

    // TerminalStateListener
    const TerminalTextWindow &textWindow() const override { return m_window; }
    void putGlyph(int row, int column, const char32_t *chars, int count, int width,
                  const TerminalCell &pen) override;
    void putWideOrCombined(TerminalRow &row, int column, const char32_t *chars, int count, int width,
                           const TerminalCell &pen);
    void moveCursor(int row, int column, bool visible) override;
    void scrollRect(int top, int bottom, int left, int right, int downward, int rightward,
                    const TerminalCell &pen) override;
    void eraseRect(int top, int bottom, int left, int right, const TerminalCell &pen) override;
    void copyRect(const TerminalRect &from, int row, int column) override;
    void changeAttributes(const TerminalRect &rect, const TerminalAttributeChange &change) override;
    void setCursorVisible(bool visible) override;
    void setAlternateScreen(bool on) override;
    bool cursorAfterAlternateScreen(int &row, int &column) override;
    void setReverseVideo(bool on) override;
    void setMouseMode(TerminalMouseMode mode) override { m_mouseMode = mode; }
    void setTitle(const QString &title) override;
    uint32_t cellExtras(TerminalColor underline, const QByteArray &link) override
    {
        return m_extras.intern(underline, link);
    }
    void setLineSize(int row, TerminalLineSize size) override;
    void osc(int command, const QByteArray &payload) override;
    void eraseScrollback() override { clearScrollback(); }
    TerminalCursorShift resized(int rows, int columns) override;
    void output(const char *bytes, size_t length) override;

    TerminalGrid m_primary;
    TerminalGrid m_alternate;
    TerminalCellExtras m_extras; // before the state, which asks for numbers as it starts
    std::unique_ptr<TerminalState> m_state;
    TerminalColorTable m_appColors;
    TerminalColorTable m_colors;
    // Slot 0-255 a palette entry, kForegroundSlot and kBackgroundSlot the defaults.
    static constexpr int kForegroundSlot = 256;
    static constexpr int kBackgroundSlot = 257;
    std::map<int, TerminalRgb> m_programColors;
    bool m_alternateScreen = false;
    bool m_reverseVideo = false;
    TerminalMouseMode m_mouseMode = TerminalMouseMode::Off;
    QString m_title;
    QString m_directory;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    bool m_cursorMoved = false;
    int m_scrollOffset = 0;
    std::optional<TerminalMatch> m_match;
    // A glyph ended at the right edge; if the next one starts the row below, the row wrapped.
    // `early`: it ended one column short, and only a wide character wraps from there.
    int m_wrapRow = -1;
    int m_wrapColumn = 0; // where the cursor waits meanwhile
    bool m_wrapEarly = false;
    bool m_wrapScrolled = false;
    // The normal screen's cursor while the alternate screen is shown (the state keeps its own copy
    // to restore; this one follows the text when the lines are wrapped anew).
    int m_savedRow = 0;
    int m_savedColumn = 0;
    bool m_savedMoved = false; // the lines were wrapped anew since it was saved
    QByteArray *m_batch = nullptr;
    // The row of the last glyph, open to the characters that follow while nothing but glyphs
    // touched the grid since (it is marked damaged already). Never past the last column but two,
    // so a character stored through it can neither wrap nor start a row.
    TerminalTextWindow m_window;
};

} // namespace wendlark
