/*
 * Runs the byte stream through libvterm and turns its state callbacks into TerminalStateListener
 * calls, carrying the pen that setpenattr builds. write holds back a string sequence left open at
 * a chunk's end, and steps a TerminalAttributeScan through the bytes, applying its faint, conceal
 * and X10 mouse state and its events between the slices it gives libvterm. Mode queries are
 * answered by capturing what libvterm sends for a probe key, paste, focus or mouse event. X10
 * mouse reports are built here, since libvterm's own reporting is switched off while that mode is
 * on.
 */
#include "terminal/VTermWrapper.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>

namespace wendlark {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
// An open string longer than this is passed on rather than held (a runaway or a huge paste).
constexpr size_t kMaxHeld = 1 << 20;

// Either default colour becomes the default TerminalColor; an indexed one keeps its palette index,
// and anything else is read as RGB.
TerminalColor toColor(const VTermColor &c)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

} // namespace

// Static trampolines for libvterm; the user pointer is the VTermWrapper registered in the
// constructor.
struct VTermCallbacks {
    static VTermWrapper &self(void *user) { return *static_cast<VTermWrapper *>(user); }

    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user)
    {
        VTermWrapper &w = self(user);
        // Called for every character: plain text along a row is stored here, in one store.
        // libvterm ends the characters with a 0.
        const TerminalTextWindow &window = w.m_window;
        // The fast path needs a cell the window accepts, width 1 and no combining characters;
        // storeWithCodepoint then writes the pen and character straight into that cell, skipping
        // the listener call.
        if (window.accepts(pos.row, pos.col) && info->width == 1 && info->chars[1] == 0) [[likely]] {
            w.m_pen.storeWithCodepoint(window.cells[pos.col], char32_t(info->chars[0]));
            return 1;
        }
        putGlyph(w, info, pos);
        return 1;
    }
    [[gnu::noinline]] static void putGlyph(VTermWrapper &w, const VTermGlyphInfo *info, VTermPos pos)
    {
        static_assert(sizeof(char32_t) == sizeof(uint32_t));
        // The characters end at the first 0 or at VTERM_MAX_CHARS_PER_CELL.
        int count = 1;
        while (count < VTERM_MAX_CHARS_PER_CELL && info->chars[count])
            ++count;
        w.m_listener.putGlyph(pos.row, pos.col, reinterpret_cast<const char32_t *>(info->chars),
                              count, info->width, w.m_pen);
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void *user)
    {
        self(user).m_listener.moveCursor(pos.row, pos.col, visible);
        return 1;
    }
    static int scrollrect(VTermRect r, int downward, int rightward, void *user)
    {
        VTermWrapper &w = self(user);
        w.m_listener.scrollRect(r.start_row, r.end_row, r.start_col, r.end_col, downward,
                                rightward, w.m_pen);
        return 1;
    }
    static int moverect(VTermRect, VTermRect, void *) { return 1; } // scrollrect handles all
    static int erase(VTermRect r, int, void *user)
    {
        VTermWrapper &w = self(user);
        w.m_listener.eraseRect(r.start_row, r.end_row, r.start_col, r.end_col, w.m_pen);
        return 1;
    }
    static int initpen(void *user)
    {
        self(user).m_pen = TerminalCell();
        return 1;
    }
    static int setpenattr(VTermAttr attr, VTermValue *val, void *user)
    {
        TerminalCell &pen = self(user).m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD: pen.bold = val->boolean != 0; break;
        case VTERM_ATTR_UNDERLINE: pen.underline = std::clamp(val->number, 0, 3); break;
        case VTERM_ATTR_ITALIC: pen.italic = val->boolean != 0; break;
        case VTERM_ATTR_REVERSE: pen.inverse = val->boolean != 0; break;
        case VTERM_ATTR_STRIKE: pen.strike = val->boolean != 0; break;
        case VTERM_ATTR_BLINK: pen.blink = val->boolean != 0; break;
        case VTERM_ATTR_FOREGROUND: {
            const bool concealed = pen.concealed(); // libvterm does not know it; keep it
            pen.fg = toColor(val->color);
            pen.setConcealed(concealed);
            break;
        }
        case VTERM_ATTR_BACKGROUND: pen.bg = toColor(val->color); break;
        default: break; // alternative fonts are not drawn
        }
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue *val, void *user)
    {
        TerminalStateListener &l = self(user).m_listener;
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: l.setCursorVisible(val->boolean); break;
        case VTERM_PROP_ALTSCREEN: l.setAlternateScreen(val->boolean); break;
        case VTERM_PROP_REVERSE: l.setReverseVideo(val->boolean); break;
        case VTERM_PROP_TITLE: l.setTitle(QString::fromUtf8(val->string)); break;
        case VTERM_PROP_MOUSE: {
            VTermWrapper &w = self(user);
            // libvterm's mode is always recorded but passed on only while X10 mode is off, so
            // X10's Click mode stays; applyScan hands the recorded mode over when X10 ends.
            w.m_vtermMouse = val->number == VTERM_PROP_MOUSE_CLICK ? TerminalMouseMode::Click
                           : val->number == VTERM_PROP_MOUSE_DRAG  ? TerminalMouseMode::Drag
                           : val->number == VTERM_PROP_MOUSE_MOVE  ? TerminalMouseMode::Motion
                                                                   : TerminalMouseMode::Off;
            if (!w.x10Mouse())
                l.setMouseMode(w.m_vtermMouse);
            break;
        }
        default: break; // the cursor is always a steady block; the icon name is not shown
        }
        return 1; // libvterm records a property only when the callback accepts it
    }
    static int resize(int rows, int cols, VTermPos *delta, void *user)
    {
        // The listener reports how far the cursor moved with its rewrapped text; adding that to
        // libvterm's delta moves libvterm's cursor along with it.
        const TerminalCursorShift shift = self(user).m_listener.resized(rows, cols);
        delta->row += shift.rows;
        delta->col += shift.columns;
        return 1;
    }
    static int osc(const char *command, size_t length, void *user)
    {
        // "<number>;<payload>"; libvterm handles the titles itself and passes the rest here.
        size_t i = 0;
        int number = 0;
        // Parses like TerminalState::osc: digits up to 100000, then ';' or the end. Returning 0
        // for anything else reports it unhandled; "7;x" reaches the listener as command 7 with
        // "x".
        while (i < length && command[i] >= '0' && command[i] <= '9' && number < 100000)
            number = number * 10 + (command[i++] - '0');
        if (i == 0 || (i < length && command[i] != ';'))
            return 0;
        const size_t start = std::min(i + 1, length);
        self(user).m_listener.osc(number, QByteArray(command + start, qsizetype(length - start)));
        return 1;
    }
    static void output(const char *bytes, size_t length, void *user)
    {
        VTermWrapper &w = self(user);
        // While capture runs, output lands in its buffer instead of reaching the program.
        if (w.m_capture)
            w.m_capture->append(bytes, qsizetype(length));
        else
            w.m_listener.output(bytes, length);
    }
};

namespace {

const VTermStateCallbacks kStateCallbacks = {
    VTermCallbacks::putglyph, VTermCallbacks::movecursor, VTermCallbacks::scrollrect,
    VTermCallbacks::moverect, VTermCallbacks::erase,      VTermCallbacks::initpen,
    VTermCallbacks::setpenattr, VTermCallbacks::settermprop, nullptr, // nothing reacts to BEL
    VTermCallbacks::resize,   nullptr,
};

const VTermParserCallbacks kFallbacks = {
    nullptr, nullptr, nullptr, nullptr, VTermCallbacks::osc, nullptr, nullptr,
};

} // namespace

VTermWrapper::VTermWrapper(int rows, int columns, TerminalStateListener &listener)
    : m_listener(listener), m_window(listener.textWindow())
{
    // Sizes are raised to at least 1. The callbacks are registered before the hard reset, so
    // whatever the reset reports reaches the pen and the listener.
    m_vt = vterm_new(std::max(1, rows), std::max(1, columns));
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, VTermCallbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    vterm_state_set_callbacks(m_state, &kStateCallbacks, this);
    vterm_state_set_unrecognised_fallbacks(m_state, &kFallbacks, this);
    vterm_state_reset(m_state, 1);
}

VTermWrapper::~VTermWrapper()
{
    vterm_free(m_vt);
}

// Returns where an unfinished OSC or DCS begins, so write can hold it; length means nothing to
// hold. Only the last ESC is tested: "ab\x1b]0;t" gives 2, while "\x1b]0;t\x07", or a string
// closed by ESC \, gives length.
size_t VTermWrapper::openStringStart(const char *bytes, size_t length)
{
    auto opensString = [](char c) { return c == ']' || c == 'P'; };
    const char *end = bytes + length;
    const char *last = static_cast<const char *>(memrchr(bytes, kEsc, length));
    if (!last)
        return length;
    if (last + 1 == end) {
        // A trailing ESC may begin the terminator of an earlier string, or begin a string.
        const char *before = static_cast<const char *>(memrchr(bytes, kEsc, size_t(last - bytes)));
        // For "\x1b]0;t\x1b" the earlier ESC opened a string with no BEL before the trailing one,
        // so everything from 0 is held; otherwise only the lone ESC is.
        if (before && opensString(before[1])
            && !memchr(before + 2, kBel, size_t(last - before - 2)))
            return size_t(before - bytes);
        return size_t(last - bytes);
    }
    if (opensString(last[1]) && !memchr(last + 2, kBel, size_t(end - last - 2)))
        return size_t(last - bytes);
    return length;
}

// Held bytes are joined in front, and a tail over kMaxHeld goes to libvterm anyway. Each pass
// writes the slice the scan lets through and only then applies the scan's state, so cells written
// before a faint or conceal change keep the old pen; the bytes dropArguments counts never reach
// libvterm.
void VTermWrapper::write(const char *bytes, size_t length)
{
    QByteArray joined;
    if (!m_held.isEmpty()) {
        joined = std::move(m_held);
        m_held = QByteArray();
        joined.append(bytes, qsizetype(length));
        bytes = joined.constData();
        length = size_t(joined.size());
    }
    size_t keep = openStringStart(bytes, length);
    if (length - keep > kMaxHeld)
        keep = length;
    // What libvterm does not read is applied where it stands in the stream.
    size_t done = 0;
    while (done < keep) {
        const TerminalAttributeScan::State before = m_scan.state();
        const size_t end = done + m_scan.scan(bytes + done, keep - done);
        vterm_input_write(m_vt, bytes + done, end - done);
        applyScan(before);
        follow(m_scan.takeEvent());
        done = end + m_scan.dropArguments(bytes + end, keep - end);
    }
    if (keep < length)
        m_held = QByteArray(bytes + keep, qsizetype(length - keep));
}

// The cursor move is written after the slice that left the alternate screen, so it overrides the
// place libvterm restored; row 4, column 0 becomes "\x1b[5;1H".
void VTermWrapper::follow(TerminalAttributeScan::Event event)
{
    int row = 0;
    int column = 0;
    if (event == TerminalAttributeScan::Event::EraseSaved) {
        m_listener.eraseScrollback();
    } else if (event == TerminalAttributeScan::Event::AlternateScreenLeft
               && m_listener.cursorAfterAlternateScreen(row, column)) {
        const QByteArray move = "\x1b[" + QByteArray::number(row + 1) + ';'
                              + QByteArray::number(column + 1) + 'H';
        vterm_input_write(m_vt, move.constData(), size_t(move.size()));
    }
}

// setpenattr never sets faint or conceal, so both are copied from the scan after each slice. The
// mouse mode changes only when X10 mode turns on or off.
void VTermWrapper::applyScan(const TerminalAttributeScan::State &before)
{
    const TerminalAttributeScan::State &now = m_scan.state();
    m_pen.dim = now.faint;
    m_pen.setConcealed(now.concealed);
    if (now.x10Mouse == before.x10Mouse)
        return;
    if (now.x10Mouse) {
        // X10 replaces the other modes; libvterm must not report releases beside it.
        static constexpr char kOthersOff[] = "\x1b[?1000l";
        vterm_input_write(m_vt, kOthersOff, sizeof kOthersOff - 1);
        m_listener.setMouseMode(TerminalMouseMode::Click);
    } else {
        m_listener.setMouseMode(m_vtermMouse);
    }
}

void VTermWrapper::resize(int rows, int columns)
{
    vterm_set_size(m_vt, std::max(1, rows), std::max(1, columns));
}

// Clearing the held bytes and the scan alongside libvterm's hard reset, then comparing with the
// old scan state, brings faint, conceal and the mouse mode back in line.
void VTermWrapper::reset()
{
    m_held.clear();
    const TerminalAttributeScan::State before = m_scan.state();
    m_scan.reset();
    vterm_state_reset(m_state, 1);
    applyScan(before);
}

// Swaps in a local buffer for the action's output and restores the previous one afterwards, so
// captures nest.
QByteArray VTermWrapper::capture(void (*action)(VTermWrapper &))
{
    QByteArray out;
    QByteArray *previous = m_capture;
    m_capture = &out;
    action(*this);
    m_capture = previous;
    return out;
}

// Up in application cursor mode and keypad 0 in application keypad mode come out as "\x1bO...";
// the captured bytes tell which mode is on.
TerminalKeyModes VTermWrapper::keyModes()
{
    TerminalKeyModes modes;
    modes.applicationCursor = capture([](VTermWrapper &w) {
        vterm_keyboard_key(w.m_vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    }).startsWith("\x1bO");
    modes.applicationKeypad = capture([](VTermWrapper &w) {
        vterm_keyboard_key(w.m_vt, VTERM_KEY_KP_0, VTERM_MOD_NONE);
    }).startsWith("\x1bO");
    return modes;
}

// Any bytes produced by starting a paste are taken to mean the mode is on; focusReporting reads a
// focus-in probe the same way.
bool VTermWrapper::bracketedPaste()
{
    return !capture([](VTermWrapper &w) { vterm_keyboard_start_paste(w.m_vt); }).isEmpty();
}

bool VTermWrapper::focusReporting()
{
    return !capture([](VTermWrapper &w) { vterm_state_focus_in(w.m_state); }).isEmpty();
}

TerminalMouseEncoding VTermWrapper::mouseEncoding()
{
    // SGR reports begin "\x1b[<" and urxvt ones put a digit after "\x1b["; the UTF-8 form, or no
    // report at all, reads as X10. The probe leaves libvterm's pointer at 0, 0, which is why
    // mouseButton places it first.
    if (x10Mouse())
        return TerminalMouseEncoding::X10;
    // A press and its release at the corner: the pair leaves libvterm's button state as it was.
    const QByteArray report = capture([](VTermWrapper &w) {
        vterm_mouse_move(w.m_vt, 0, 0, VTERM_MOD_NONE);
        vterm_mouse_button(w.m_vt, 1, true, VTERM_MOD_NONE);
        vterm_mouse_button(w.m_vt, 1, false, VTERM_MOD_NONE);
    });
    const qsizetype start = report.indexOf("\x1b[");
    if (start >= 0 && report.size() > start + 2) {
        const char kind = report.at(start + 2);
        if (kind == '<')
            return TerminalMouseEncoding::Sgr;
        if (kind >= '0' && kind <= '9')
            return TerminalMouseEncoding::Urxvt;
    }
    return TerminalMouseEncoding::X10;
}

void VTermWrapper::startPaste()
{
    vterm_keyboard_start_paste(m_vt);
}

void VTermWrapper::endPaste()
{
    vterm_keyboard_end_paste(m_vt);
}

void VTermWrapper::mouseMove(int row, int column, TerminalModifiers modifiers)
{
    if (x10Mouse())
        return;
    vterm_mouse_move(m_vt, row, column, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

// Moves libvterm's pointer while discarding any motion report, so the button report that follows
// carries this cell without a separate motion report.
void VTermWrapper::placePointer(int row, int column, TerminalModifiers modifiers)
{
    QByteArray swallowed;
    QByteArray *previous = m_capture;
    m_capture = &swallowed;
    vterm_mouse_move(m_vt, row, column, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
    m_capture = previous;
}

void VTermWrapper::mouseButton(int row, int column, int button, bool pressed,
                               TerminalModifiers modifiers)
{
    if (x10Mouse()) {
        // Presses of the three buttons only, without modifiers; a cell past 223 cannot be sent.
        if (!pressed || button < 1 || button > 3)
            return;
        // Clamping to 222 keeps 32 + 1 + 222 = 255 within a byte.
        const char report[] = {kEsc, '[', 'M', char(32 + button - 1),
                               char(32 + 1 + std::min(column, 222)),
                               char(32 + 1 + std::min(row, 222))};
        // Goes through the output callback so that capture can catch it.
        VTermCallbacks::output(report, sizeof report, this);
        return;
    }
    placePointer(row, column, modifiers);
    vterm_mouse_button(m_vt, button, pressed, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void VTermWrapper::focusIn()
{
    vterm_state_focus_in(m_state);
}

void VTermWrapper::focusOut()
{
    vterm_state_focus_out(m_state);
}

} // namespace wendlark
