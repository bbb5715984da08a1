#pragma once

#include <cstdint>

namespace wendlark {

// Keys that are not text. Keypad keys matter only in application keypad mode.
enum class TerminalKey : uint8_t {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadMultiply,
    KeypadPlus,
    KeypadComma,
    KeypadMinus,
    KeypadPeriod,
    KeypadDivide,
    KeypadEnter,
    KeypadEqual,
};

// Bit values as xterm counts them in its modifier parameter (1 + the sum).
enum TerminalModifier : unsigned {
    NoModifier = 0,
    ShiftModifier = 1,
    AltModifier = 2, // Alt is sent as meta
    ControlModifier = 4,
};
using TerminalModifiers = unsigned;

// Modes of the program that change what a key sends.
struct TerminalKeyModes {
    bool applicationCursor = false; // DECCKM
    bool applicationKeypad = false; // DECKPAM
};

} // namespace wendlark
