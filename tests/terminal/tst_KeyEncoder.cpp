/*
 * Checks the bytes KeyEncoder produces for special keys and for typed text, using Qt's data-driven
 * tests. Each _data slot fills a table of named rows, and its paired slot fetches one row and
 * compares the encoder's output with the expected bytes. The keys table covers cursor, editing,
 * function, Enter, Tab, Backspace, Escape and keypad keys, under modifiers and under the
 * application cursor and application keypad modes. The text table covers plain UTF-8, the control
 * codes that Control makes from characters, and the ESC prefix that Alt adds.
 */
#include "terminal/KeyEncoder.h"

#include <QTest>

using namespace wendlark;

class tst_KeyEncoder : public QObject {
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void text_data();
    void text();
};

void tst_KeyEncoder::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("applicationCursor");
    QTest::addColumn<bool>("applicationKeypad");
    QTest::addColumn<QByteArray>("bytes");

    // Modifiers are plain ints so they fit the int column. The expected sequences carry 1 plus
    // shift 1, alt 2 and control 4 as their parameter, so shift gives 2, alt 3, control 5 and all
    // three 8, as in the rows below.
    const int S = ShiftModifier, A = AltModifier, C = ControlModifier;
    auto row =
        [](const char *name, TerminalKey key, int mods, bool cursor, bool keypad, const char *bytes) {
        // The key goes in as its int value because the column is declared int; QFETCH gives it
        // back as int, and keys() casts it to TerminalKey again.
        QTest::newRow(name) << int(key) << mods << cursor << keypad << QByteArray(bytes);
    };
    row("up", TerminalKey::Up, 0, false, false, "\x1b[A");
    row("down, application cursor", TerminalKey::Down, 0, true, false, "\x1bOB");
    row("right, shift", TerminalKey::Right, S, false, false, "\x1b[1;2C");
    // Application cursor mode gives the SS3 form only to unmodified keys. With control held, the
    // CSI form with a modifier parameter comes out even in that mode.
    row("left, control, application cursor", TerminalKey::Left, C, true, false, "\x1b[1;5D");
    row("up, alt", TerminalKey::Up, A, false, false, "\x1b[1;3A");
    row("down, ctrl+shift+alt", TerminalKey::Down, C | S | A, false, false, "\x1b[1;8B");
    row("home", TerminalKey::Home, 0, false, false, "\x1b[H");
    row("end, application cursor", TerminalKey::End, 0, true, false, "\x1bOF");
    row("home, shift", TerminalKey::Home, S, false, false, "\x1b[1;2H");
    row("insert", TerminalKey::Insert, 0, false, false, "\x1b[2~");
    row("delete", TerminalKey::Delete, 0, false, false, "\x1b[3~");
    row("delete, control", TerminalKey::Delete, C, false, false, "\x1b[3;5~");
    row("page up", TerminalKey::PageUp, 0, false, false, "\x1b[5~");
    row("page down, shift", TerminalKey::PageDown, S, false, false, "\x1b[6;2~");
    // F1 to F4 use SS3 when unmodified and CSI 1;m P..S with a modifier. From F5 on they use
    // numbered tilde sequences, which skip 16 and 22: F5 is 15, F6 17, F10 21, F11 23.
    row("F1", TerminalKey::F1, 0, false, false, "\x1bOP");
    row("F4", TerminalKey::F4, 0, true, false, "\x1bOS");
    row("F1, shift", TerminalKey::F1, S, false, false, "\x1b[1;2P");
    row("F5", TerminalKey::F5, 0, false, false, "\x1b[15~");
    row("F6", TerminalKey::F6, 0, false, false, "\x1b[17~");
    row("F10", TerminalKey::F10, 0, false, false, "\x1b[21~");
    row("F11", TerminalKey::F11, 0, false, false, "\x1b[23~");
    row("F12, control", TerminalKey::F12, C, false, false, "\x1b[24;5~");
    // Enter sends CR, and Alt puts ESC before it. Backspace works the same way with DEL, and
    // Escape with ESC itself.
    row("enter", TerminalKey::Enter, 0, false, false, "\r");
    row("enter, alt", TerminalKey::Enter, A, false, false, "\x1b\r");
    row("tab", TerminalKey::Tab, 0, false, false, "\t");
    // Shift-Tab is the only Tab row that becomes a CSI sequence (back-tab).
    row("shift tab", TerminalKey::Tab, S, false, false, "\x1b[Z");
    row("backspace", TerminalKey::Backspace, 0, false, false, "\x7f");
    // Control turns Backspace from DEL into BS.
    row("backspace, control", TerminalKey::Backspace, C, false, false, "\x08");
    row("backspace, alt", TerminalKey::Backspace, A, false, false, "\x1b\x7f");
    row("escape", TerminalKey::Escape, 0, false, false, "\x1b");
    row("escape, alt", TerminalKey::Escape, A, false, false, "\x1b\x1b");
    // Keypad keys send their own character in numeric mode and SS3 sequences only in application
    // keypad mode. Keypad Enter falls back to CR like the main Enter.
    row("keypad 5, numeric", TerminalKey::Keypad5, 0, false, false, "5");
    row("keypad 5, application", TerminalKey::Keypad5, 0, false, true, "\x1bOu");
    row("keypad enter, application", TerminalKey::KeypadEnter, 0, false, true, "\x1bOM");
    row("keypad minus, application", TerminalKey::KeypadMinus, 0, false, true, "\x1bOm");
    row("keypad enter, numeric", TerminalKey::KeypadEnter, 0, false, false, "\r");
}

void tst_KeyEncoder::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, applicationCursor);
    QFETCH(bool, applicationKeypad);
    QFETCH(QByteArray, bytes);

    // The braced pair is built from the two flags in this order, application cursor first and
    // application keypad second.
    QCOMPARE(KeyEncoder::encodeKey(TerminalKey(key), TerminalModifiers(modifiers),
                                   {applicationCursor, applicationKeypad}),
             bytes);
}

void tst_KeyEncoder::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("bytes");

    const int A = AltModifier, C = ControlModifier;
    auto row = [](const char *name, const QString &text, int mods, QByteArray bytes) {
        QTest::newRow(name) << text << mods << bytes;
    };
    row("letter", "a", 0, "a");
    row("utf-8", "é中", 0, "\xc3\xa9\xe4\xb8\xad");
    // Control maps a letter of either case to 1 to 26, so a and A both give 0x01 and z gives 0x1a.
    row("ctrl+a", "a", C, "\x01");
    row("ctrl+A", "A", C, "\x01");
    row("ctrl+z", "z", C, "\x1a");
    // Several characters share a control code: space, @ and 2 give NUL, [ and 3 give ESC, _ and /
    // give 0x1f, and 8 and ? give DEL.
    row("ctrl+space", " ", C, QByteArray(1, '\0'));
    row("ctrl+@", "@", C, QByteArray(1, '\0'));
    row("ctrl+2", "2", C, QByteArray(1, '\0'));
    row("ctrl+[", "[", C, "\x1b");
    row("ctrl+3", "3", C, "\x1b");
    row("ctrl+backslash", "\\", C, "\x1c");
    row("ctrl+]", "]", C, "\x1d");
    row("ctrl+^", "^", C, "\x1e");
    row("ctrl+_", "_", C, "\x1f");
    row("ctrl+/", "/", C, "\x1f");
    row("ctrl+8", "8", C, "\x7f");
    row("ctrl+?", "?", C, "\x7f");
    // A character with no control form is sent as typed, not dropped.
    row("ctrl+, has no code", ",", C, ",");
    row("alt+x", "x", A, "\x1bx");
    row("alt+X", "X", A, "\x1bX");
    // Control is applied first and Alt then puts ESC in front, so ctrl+alt+c is ESC followed by
    // 0x03. A multi-byte character keeps all of its UTF-8 bytes after the ESC.
    row("ctrl+alt+c", "c", C | A, "\x1b\x03");
    row("alt+utf-8", "ä", A, "\x1b\xc3\xa4");
}

void tst_KeyEncoder::text()
{
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, bytes);

    QCOMPARE(KeyEncoder::encodeText(text, TerminalModifiers(modifiers)), bytes);
}

QTEST_GUILESS_MAIN(tst_KeyEncoder)
#include "tst_KeyEncoder.moc"
