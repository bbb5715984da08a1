#pragma once

#include "terminal/TerminalAttributeScan.h"
#include "terminal/TerminalKey.h"
#include "terminal/TerminalStateListener.h"

#include <QByteArray>

struct VTerm;
struct VTermState;

namespace wendlark {

// The only code that touches libvterm. It drives libvterm's state layer (parser, modes, pen,
// cursor) and hands every effect to a TerminalStateListener; libvterm's screen layer is not used.
class VTermWrapper {
public:
    VTermWrapper(int rows, int columns, TerminalStateListener &listener);
    ~VTermWrapper();
    VTermWrapper(const VTermWrapper &) = delete;
    VTermWrapper &operator=(const VTermWrapper &) = delete;

    // Parses program output. An operating system command or device control string that is still
    // open at the end of the bytes waits for the next call: libvterm 0.1.4 would drop its start.
    void write(const char *bytes, size_t length);
    void resize(int rows, int columns);
    void reset();

    // Modes read back from libvterm's own encoders.
    TerminalKeyModes keyModes();
    bool bracketedPaste();
    bool focusReporting();
    // How a mouse report is encoded, read the same way; meaningful while a mouse mode is on.
    TerminalMouseEncoding mouseEncoding();
    // X10 mouse reporting (mode 9, presses only), which libvterm 0.1.4 ignores.
    bool x10Mouse() const { return m_scan.state().x10Mouse; }
    // The attributes the next character is written with.
    const TerminalCell &pen() const { return m_pen; }

    void startPaste();
    void endPaste();
    // Pointer motion: reported only when the program's mouse mode asks for it.
    void mouseMove(int row, int column, TerminalModifiers modifiers);
    // A button event at a cell. The pointer is moved there first without a motion report, so a
    // click or a wheel tick in any-motion mode is not preceded by a spurious motion event.
    void mouseButton(int row, int column, int button, bool pressed, TerminalModifiers modifiers);
    void focusIn();
    void focusOut();

private:
    static size_t openStringStart(const char *bytes, size_t length);
    QByteArray capture(void (*action)(VTermWrapper &));
    void placePointer(int row, int column, TerminalModifiers modifiers);
    void follow(TerminalAttributeScan::Event event);
    void applyScan(const TerminalAttributeScan::State &before);

    friend struct VTermCallbacks;
    TerminalStateListener &m_listener;
    const TerminalTextWindow &m_window;
    VTerm *m_vt = nullptr;
    VTermState *m_state = nullptr;
    TerminalCell m_pen;
    TerminalAttributeScan m_scan;
    TerminalMouseMode m_vtermMouse = TerminalMouseMode::Off; // as libvterm last reported it
    QByteArray m_held;
    QByteArray *m_capture = nullptr; // while set, output goes here instead of to the program
};

} // namespace wendlark
