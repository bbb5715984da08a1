/*
 * Turns keys and typed text into the bytes an xterm-style terminal sends. encodeKey picks one of
 * three forms for a named key: plain bytes with ESC prepended for Alt, an SS3 or CSI letter
 * sequence, or a CSI number-tilde sequence where the modifiers become a second parameter. Keypad
 * keys fall through to a table lookup. encodeText sends text as UTF-8 and, under Control, turns a
 * single character into the code that controlCode gives.
 */
#include "terminal/KeyEncoder.h"

namespace wendlark {

namespace {

QByteArray csi(int number, TerminalModifiers modifiers, char final)
{
    // With modifiers of value m, Delete (3) gives ESC [ 3 ; 1+m ~. The parameter is 1 plus the
    // bits, so the number always precedes it, even when it is 1.
    QByteArray out("\x1b[");
    if (modifiers) {
        out += QByteArray::number(number) + ';' + QByteArray::number(1 + int(modifiers));
    } else if (number != 1) {
        out += QByteArray::number(number);
    }
    out += final;
    return out;
}

// Cursor keys, Home, End and F1-F4: SS3 without modifiers (cursor keys: in application mode
// only), CSI 1;m with them.
QByteArray letterKey(char letter, TerminalModifiers modifiers, bool ss3)
{
    if (modifiers)
        return csi(1, modifiers, letter);
    // ss3 chooses ESC O over ESC [. Only this unmodified form depends on the mode.
    return QByteArray(ss3 ? "\x1bO" : "\x1b[") + letter;
}

QByteArray withAlt(QByteArray bytes, TerminalModifiers modifiers)
{
    // Alt is sent as an ESC in front of the key's whole byte sequence.
    if (modifiers & AltModifier)
        bytes.prepend('\x1b');
    return bytes;
}

QByteArray keypad(TerminalKey key, TerminalKeyModes modes)
{
    static constexpr char kText[] = "0123456789*+,-./\r=";
    static constexpr char kSs3[] = "pqrstuvwxyjklmnoMX";
    // i is the key's distance from Keypad0 and indexes both tables, which run in parallel: entry i
    // of kSs3 is the application-mode final byte for entry i of kText.
    const int i = int(key) - int(TerminalKey::Keypad0);
    if (modes.applicationKeypad)
        return QByteArray("\x1bO") + kSs3[i];
    return QByteArray(1, kText[i]);
}

} // namespace

QByteArray KeyEncoder::encodeKey(TerminalKey key, TerminalModifiers modifiers, TerminalKeyModes modes)
{
    // Only Shift, Alt and Control shape the bytes. Other bits are cleared so they neither enter
    // the CSI parameter nor push letterKey off its unmodified form.
    modifiers &= ShiftModifier | AltModifier | ControlModifier;
    switch (key) {
    case TerminalKey::Enter: return withAlt("\r", modifiers);
    case TerminalKey::Tab:
        // Shift+Tab is back-tab, ESC [ Z. Control is not encoded for Tab.
        if (modifiers & ShiftModifier)
            return withAlt("\x1b[Z", modifiers);
        return withAlt("\t", modifiers);
    case TerminalKey::Backspace:
        // Control+Backspace sends BS. Plain Backspace sends DEL.
        return withAlt(modifiers & ControlModifier ? "\x08" : "\x7f", modifiers);
    case TerminalKey::Escape: return withAlt("\x1b", modifiers);
    case TerminalKey::Up: return letterKey('A', modifiers, modes.applicationCursor);
    case TerminalKey::Down: return letterKey('B', modifiers, modes.applicationCursor);
    case TerminalKey::Right: return letterKey('C', modifiers, modes.applicationCursor);
    case TerminalKey::Left: return letterKey('D', modifiers, modes.applicationCursor);
    case TerminalKey::Home: return letterKey('H', modifiers, modes.applicationCursor);
    case TerminalKey::End: return letterKey('F', modifiers, modes.applicationCursor);
    case TerminalKey::Insert: return csi(2, modifiers, '~');
    case TerminalKey::Delete: return csi(3, modifiers, '~');
    case TerminalKey::PageUp: return csi(5, modifiers, '~');
    case TerminalKey::PageDown: return csi(6, modifiers, '~');
    // F1-F4 use SS3 whenever they are unmodified, whatever the cursor mode.
    case TerminalKey::F1: return letterKey('P', modifiers, true);
    case TerminalKey::F2: return letterKey('Q', modifiers, true);
    case TerminalKey::F3: return letterKey('R', modifiers, true);
    case TerminalKey::F4: return letterKey('S', modifiers, true);
    case TerminalKey::F5: return csi(15, modifiers, '~');
    case TerminalKey::F6: return csi(17, modifiers, '~');
    case TerminalKey::F7: return csi(18, modifiers, '~');
    case TerminalKey::F8: return csi(19, modifiers, '~');
    case TerminalKey::F9: return csi(20, modifiers, '~');
    case TerminalKey::F10: return csi(21, modifiers, '~');
    case TerminalKey::F11: return csi(23, modifiers, '~');
    case TerminalKey::F12: return csi(24, modifiers, '~');
    // Every other key is treated as a keypad key. Alt still prepends ESC, but Shift and Control
    // change nothing here.
    default: return withAlt(keypad(key, modes), modifiers);
    }
}

int KeyEncoder::controlCode(char32_t c)
{
    // Lowercase maps like uppercase, so 'a' and 'A' both give 1.
    if (c >= 'a' && c <= 'z')
        return int(c - 'a' + 1);
    // Offsets from '@': '@' gives 0, 'A' gives 1 and '_' gives 31.
    if (c >= '@' && c <= '_') // @ A-Z [ \ ] ^ _
        return int(c - '@');
    // Keys outside the letter row reach the same codes: Ctrl+2 and Ctrl+Space give NUL, Ctrl+3
    // gives ESC, and Ctrl+8 and Ctrl+? give DEL.
    switch (c) {
    case ' ':
    case '2': return 0x00;
    case '3': return 0x1b;
    case '4': return 0x1c;
    case '5': return 0x1d;
    case '6':
    case '~': return 0x1e;
    case '7':
    case '/':
    case '-': return 0x1f;
    case '8':
    case '?': return 0x7f;
    default: return -1;
    }
}

QByteArray KeyEncoder::encodeText(QStringView text, TerminalModifiers modifiers)
{
    if (text.isEmpty())
        return {};
    // Only one UTF-16 unit is mapped. Longer text, or a character without a control code, is sent
    // as UTF-8 with Control ignored.
    if ((modifiers & ControlModifier) && text.size() == 1) {
        const int code = controlCode(text.front().unicode());
        if (code >= 0)
            return withAlt(QByteArray(1, char(code)), modifiers);
    }
    return withAlt(text.toUtf8(), modifiers);
}

} // namespace wendlark
