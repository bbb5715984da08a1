/*
 * Tests the pure shortcut logic: which action a key press maps to for each key source and focus,
 * how the global hot key matches and grabs X modifier states, how hot keys are labelled, stored
 * and read back, why a hot key is refused, and whether the hand-written shortcuts list agrees with
 * the matcher. Each slot ending in _data fills a QTest table, and the slot of the same name runs
 * once per row, fetching the columns and comparing them with the result. The listTexts slot parses
 * the list's key texts into presses with pressesNamed and feeds them through the same match
 * function that table() checks.
 */
#include "base/HotKey.h"
#include "base/HotKeyRefusal.h"
#include "base/ShortcutListTexts.h"
#include "base/ShortcutTable.h"

#include <QHash>
#include <QKeySequence>
#include <QTest>

using namespace wendlark;
using namespace Qt::StringLiterals;
using namespace wendlark::ShortcutTable;

namespace {

// Short names for the modifier sets the rows combine; the list texts call Qt::MetaModifier
// "Super", and pressesNamed maps that prefix back to it.
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers super = Qt::MetaModifier;
constexpr Qt::KeyboardModifiers superShift = Qt::MetaModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

using A = ShortcutAction;

} // namespace

// QTest runs the private slots in the order declared, and each X_data slot supplies the rows for
// X.
class tst_Shortcuts : public QObject {
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void hotKey_data();
    void hotKey();
    void hotKeyGrabs();
    void hotKeyTexts_data();
    void hotKeyTexts();
    void unreadableHotKeyTexts_data();
    void unreadableHotKeyTexts();
    void hotKeyRefusals_data();
    void hotKeyRefusals();
    void listTexts_data();
    void listTexts();
};

void tst_Shortcuts::table_data()
{
    // Key and modifiers travel as plain ints, and table() rebuilds Qt::KeyboardModifiers from the
    // int; tabIndex is -1 for every action that names no tab.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("unshiftedKey");
    QTest::addColumn<KeySource>("source");
    QTest::addColumn<KeyFocus>("focus");
    QTest::addColumn<ShortcutAction>("action");
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<bool>("consumed");

    // Keys for the panel's terminal unless the row says otherwise. Qt reports the shifted symbol
    // with Shift: Shift+[ arrives as "{", Shift+= as "+", Shift+3 as "#" (US layout).
    auto in = [](const char *name, int key, Qt::KeyboardModifiers mods, KeyFocus focus,
                 ShortcutAction action, bool consumed, int tab = -1) {
        // The helper always writes 0 for unshiftedKey and KeySource::panel, so only rows built by
        // hand cover another key layout or another source.
        QTest::newRow(name) << key << int(mods) << 0 << KeySource::panel << focus << action << tab
                            << consumed;
    };
    // Shorthand for the common case where the press reaches the panel with the terminal focused.
    auto terminal = [&in](const char *name, int key, Qt::KeyboardModifiers mods, ShortcutAction action,
                          bool consumed, int tab = -1) {
        in(name, key, mods, KeyFocus::terminal, action, consumed, tab);
    };
    // Presses from another application always have KeyFocus::other and consumed false, so these
    // rows check only the action and tab index.
    auto global =
        [](const char *name, int key, Qt::KeyboardModifiers mods, ShortcutAction action, int tab = -1) {
        QTest::newRow(name) << key << int(mods) << 0 << KeySource::otherApplication << KeyFocus::other
                            << action << tab << false;
    };

    // Ordinary typing is markUserInput but not consumed: the terminal still receives the letter,
    // and the action only flags the tab.
    terminal("typing marks the tab", Qt::Key_L, none, A::markUserInput, false);
    // The modifiers pressed on the way to a chord type nothing: they never mark the tab.
    terminal("Control on its way to Ctrl+Shift+W", Qt::Key_Control, ctrl, A::none, false);
    terminal("Shift on its way to Ctrl+Shift+W", Qt::Key_Shift, ctrlShift, A::none, false);
    terminal("Shift alone", Qt::Key_Shift, Qt::ShiftModifier, A::none, false);
    // Shift with the page keys moves the scrollback, as on every Linux terminal (the delegate
    // hands them to a full-screen program); with another modifier they are the program's.
    terminal("Shift+Page Up", Qt::Key_PageUp, Qt::ShiftModifier, A::scrollbackPageUp, true);
    terminal("Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier, A::scrollbackPageDown, true);
    terminal("Shift+Home", Qt::Key_Home, Qt::ShiftModifier, A::scrollbackTop, true);
    terminal("Shift+End", Qt::Key_End, Qt::ShiftModifier, A::scrollbackBottom, true);
    // Any extra modifier beside Shift turns the page key back into ordinary input, so exactly
    // Shift is what selects scrollback.
    terminal("Shift+Alt+Page Up goes to the shell", Qt::Key_PageUp, Qt::ShiftModifier | Qt::AltModifier,
             A::markUserInput, false);
    // In a text field the Shift+Home selection belongs to the field, so the scrollback row does
    // not apply there.
    in("Shift+Home in the find field selects", Qt::Key_Home, Qt::ShiftModifier, KeyFocus::findField,
       A::none, false);
    terminal("Super on its way to Super+W", Qt::Key_Meta, super, A::none, false);
    terminal("Alt alone", Qt::Key_Alt, Qt::AltModifier, A::none, false);
    terminal("AltGr alone", Qt::Key_AltGr, none, A::none, false);
    terminal("Caps Lock", Qt::Key_CapsLock, none, A::none, false);
    in("find field: Control alone", Qt::Key_Control, ctrl, KeyFocus::findField, A::none, false);
    terminal("Ctrl+Shift+Y reaches the shell", Qt::Key_Y, ctrlShift, A::markUserInput, false);
    terminal("Ctrl+C is the terminal's", Qt::Key_C, ctrl, A::markUserInput, false);
    terminal("Ctrl+` is the terminal's", Qt::Key_QuoteLeft, ctrl, A::markUserInput, false);
    terminal("Super+T", Qt::Key_T, super, A::newTab, true);
    // Super+Shift+T matches nothing, while Ctrl+Shift+T on the next row is New Tab: the Ctrl+Shift
    // alias stands in for Super alone, not Super+Shift.
    terminal("Super+Shift+T is none", Qt::Key_T, superShift, A::none, false);
    terminal("Ctrl+Shift+T", Qt::Key_T, ctrlShift, A::newTab, true);
    // The alias needs exactly Control and Shift; adding Alt makes the press ordinary input again.
    terminal("Ctrl+Alt+Shift+T is no alias", Qt::Key_T, ctrlShift | Qt::AltModifier, A::markUserInput,
             false);
    terminal("Super+W", Qt::Key_W, super, A::closeTab, true);
    terminal("Super+=", Qt::Key_Equal, super, A::zoomIn, true);
    terminal("Super+Shift+= (+)", Qt::Key_Plus, superShift, A::zoomIn, true);
    terminal("Ctrl+Shift+= (+)", Qt::Key_Plus, ctrlShift, A::zoomIn, true);
    terminal("Super+-", Qt::Key_Minus, super, A::zoomOut, true);
    terminal("Ctrl+Shift+- (_)", Qt::Key_Underscore, ctrlShift, A::zoomOut, true);
    terminal("Super+0", Qt::Key_0, super, A::resetFontSize, true);
    terminal("Ctrl+Shift+0 ())", Qt::Key_ParenRight, ctrlShift, A::resetFontSize, true);
    // Super+Shift+[ may arrive as "{" or as "[", and both rows must match, while Super+[ without
    // Shift is left to the terminal.
    terminal("Super+Shift+[ ({)", Qt::Key_BraceLeft, superShift, A::previousTab, true);
    terminal("Super+Shift+] (})", Qt::Key_BraceRight, superShift, A::nextTab, true);
    terminal("Super+Shift+[ as [", Qt::Key_BracketLeft, superShift, A::previousTab, true);
    terminal("Super+[ reaches the terminal", Qt::Key_BracketLeft, super, A::none, false);
    terminal("Ctrl+Shift+[ ({)", Qt::Key_BraceLeft, ctrlShift, A::previousTab, true);
    terminal("Ctrl+Shift+] (})", Qt::Key_BraceRight, ctrlShift, A::nextTab, true);
    terminal("Super+K", Qt::Key_K, super, A::clearTerminal, true);
    terminal("Super+L", Qt::Key_L, super, A::clearTerminal, true);
    terminal("Super+V", Qt::Key_V, super, A::paste, true);
    terminal("Super+C", Qt::Key_C, super, A::copy, true);
    terminal("Ctrl+Shift+C", Qt::Key_C, ctrlShift, A::copy, true);
    terminal("Ctrl+Shift+V", Qt::Key_V, ctrlShift, A::paste, true);
    terminal("Super+X is swallowed", Qt::Key_X, super, A::cut, true);
    terminal("Super+A is swallowed", Qt::Key_A, super, A::selectAll, true);
    terminal("Super+Z", Qt::Key_Z, super, A::sendUndo, true);
    terminal("Ctrl+Shift+Z", Qt::Key_Z, ctrlShift, A::sendUndo, true);
    terminal("Super+Shift+Z reaches the terminal", Qt::Key_Z, superShift, A::none, false);
    terminal("Super+N", Qt::Key_N, super, A::toggleNotes, true);
    terminal("Super+H", Qt::Key_H, super, A::toggleHelp, true);
    terminal("Super+,", Qt::Key_Comma, super, A::toggleSettings, true);
    terminal("Ctrl+Shift+, (<)", Qt::Key_Less, ctrlShift, A::toggleSettings, true);
    terminal("Super+Q", Qt::Key_Q, super, A::quit, true);
    terminal("Super+F", Qt::Key_F, super, A::toggleFind, true);
    terminal("Super+Shift+F is none", Qt::Key_F, superShift, A::none, false);
    terminal("Super+G", Qt::Key_G, super, A::findNext, true);
    terminal("Super+Shift+G", Qt::Key_G, superShift, A::findPrevious, true);
    // Ctrl+Shift+G is the alias of Super+G, so it finds the next match; Find Previous has no
    // Ctrl+Shift form, which listTexts checks against the footnote.
    terminal("Ctrl+Shift+G is Super+G", Qt::Key_G, ctrlShift, A::findNext, true);
    // The tab index is zero-based: Super+1 gives 0 and Super+9 gives 8.
    terminal("Super+1", Qt::Key_1, super, A::switchToTab, true, 0);
    terminal("Super+9", Qt::Key_9, super, A::switchToTab, true, 8);
    // The keypad modifier is ignored, so keypad 3 with Super still jumps to index 2.
    terminal("Super+keypad 3", Qt::Key_3, super | Qt::KeypadModifier, A::switchToTab, true, 2);
    // With Ctrl+Shift the digit arrives as its shifted symbol, here "#", and still maps to index
    // 2.
    terminal("Ctrl+Shift+3 (#)", Qt::Key_NumberSign, ctrlShift, A::switchToTab, true, 2);
    terminal("Super+Shift+1 (!) is none", Qt::Key_Exclam, superShift, A::none, false);
    terminal("Super+E", Qt::Key_E, super, A::nextTab, true);
    terminal("Super+Shift+E", Qt::Key_E, superShift, A::previousTab, true);
    terminal("Super+Up", Qt::Key_Up, super, A::scrollLineUp, true);
    terminal("Super+Down", Qt::Key_Down, super, A::scrollLineDown, true);
    terminal("Super+Page Up", Qt::Key_PageUp, super, A::scrollPageUp, true);
    terminal("Super+Page Down", Qt::Key_PageDown, super, A::scrollPageDown, true);
    terminal("Super+Home", Qt::Key_Home, super, A::scrollToTop, true);
    terminal("Super+End", Qt::Key_End, super, A::scrollToBottom, true);
    terminal("Ctrl+Shift+Home", Qt::Key_Home, ctrlShift, A::scrollToTop, true);
    terminal("Super+Left is none", Qt::Key_Left, super, A::none, false);

    // A layout whose Shift+3 is not "#": the caller says which key lies beneath.
    QTest::newRow("Ctrl+Shift+3 on another layout")
        << int(Qt::Key_section) << int(ctrlShift) << int(Qt::Key_3) << KeySource::panel
        << KeyFocus::terminal << A::switchToTab << 2 << true;

    // Text fields: the editing keys go to the field, the rest stays with the panel.
    in("find field: Super+C", Qt::Key_C, super, KeyFocus::findField, A::editCopy, true);
    // Control without Shift is left to the field's own handling, unlike the Ctrl+Shift+C row below
    // that the panel turns into editCopy.
    in("find field: Ctrl+C is native", Qt::Key_C, ctrl, KeyFocus::findField, A::none, false);
    in("find field: typing is not the shell's", Qt::Key_L, none, KeyFocus::findField, A::none, false);
    in("notes: typing is not the shell's", Qt::Key_L, none, KeyFocus::notesEditor, A::none, false);
    in("find field: Ctrl+Shift+C", Qt::Key_C, ctrlShift, KeyFocus::findField, A::editCopy, true);
    in("find field: Ctrl+Shift+Home selects natively", Qt::Key_Home, ctrlShift, KeyFocus::findField,
       A::none, false);
    // Keys with no editing meaning still reach the panel's rows from a text field, so Super+Up
    // scrolls the terminal.
    in("find field: Super+Up scrolls the terminal", Qt::Key_Up, super, KeyFocus::findField,
       A::scrollLineUp, true);
    in("notes: Super+A", Qt::Key_A, super, KeyFocus::notesEditor, A::editSelectAll, true);
    in("notes: Super+X", Qt::Key_X, super, KeyFocus::notesEditor, A::editCut, true);
    in("notes: Super+V", Qt::Key_V, super, KeyFocus::notesEditor, A::editPaste, true);
    in("notes: Super+Z", Qt::Key_Z, super, KeyFocus::notesEditor, A::editUndo, true);
    in("notes: Super+Shift+Z", Qt::Key_Z, superShift, KeyFocus::notesEditor, A::editRedo, true);
    // In the notes editor only the Super form of Redo is the panel's, and the Ctrl+Shift form is
    // left to the editor.
    in("notes: Ctrl+Shift+Z redoes natively", Qt::Key_Z, ctrlShift, KeyFocus::notesEditor, A::none,
       false);
    in("notes: Super+W closes the terminal tab", Qt::Key_W, super, KeyFocus::notesEditor, A::closeTab,
       true);
    in("rename field: Super+C", Qt::Key_C, super, KeyFocus::otherTextField, A::editCopy, true);
    // A focused widget that is not a text field gets the terminal's copy, not the edit table's
    // editCopy.
    in("button focused: Super+C copies the terminal", Qt::Key_C, super, KeyFocus::other, A::copy, true);

    // Another window of the application: the editing table first, then the panel's rows.
    QTest::newRow("popover: Super+V") << int(Qt::Key_V) << int(super) << 0 << KeySource::otherOwnWindow
                                      << KeyFocus::other << A::editPaste << -1 << true;
    // When the edit table has no row for the press, the panel's own rows apply, so Super+T in
    // another own window still opens a tab.
    QTest::newRow("popover: Super+T") << int(Qt::Key_T) << int(super) << 0 << KeySource::otherOwnWindow
                                      << KeyFocus::other << A::newTab << -1 << true;
    QTest::newRow("popover: typing is not marked")
        << int(Qt::Key_T) << int(none) << 0 << KeySource::otherOwnWindow << KeyFocus::other << A::none
        << -1 << false;

    // Another application in front: a subset, never consumed, never clear or copy.
    global("global: Super+2", Qt::Key_2, super, A::switchToTab, 1);
    // Only the global subset reaches here, and Ctrl+Shift aliases are excluded from it, as the
    // next two rows show.
    global("global: Super+T", Qt::Key_T, super, A::newTab);
    global("global: Ctrl+Shift+T is the other application's", Qt::Key_T, ctrlShift, A::none);
    global("global: Ctrl+Shift+[ is the other application's", Qt::Key_BraceLeft, ctrlShift, A::none);
    global("global: Super+=", Qt::Key_Equal, super, A::zoomIn);
    global("global: Super+Shift+]", Qt::Key_BraceRight, superShift, A::nextTab);
    global("global: Super+,", Qt::Key_Comma, super, A::toggleSettings);
    global("global: Super+F", Qt::Key_F, super, A::toggleFind);
    global("global: Super+Shift+G", Qt::Key_G, superShift, A::findPrevious);
    global("global: Super+E", Qt::Key_E, super, A::nextTab);
    global("global: Super+End", Qt::Key_End, super, A::scrollToBottom);
    // Rows that would act on the clipboard, the terminal's content, the tab or the application
    // give none when another application is in front.
    global("global: Super+C leaves the clipboard", Qt::Key_C, super, A::none);
    global("global: Ctrl+Shift+C leaves the clipboard", Qt::Key_C, ctrlShift, A::none);
    global("global: Super+K leaves the terminal", Qt::Key_K, super, A::none);
    global("global: Super+W", Qt::Key_W, super, A::none);
    global("global: Super+V", Qt::Key_V, super, A::none);
    global("global: Super+X", Qt::Key_X, super, A::none);
    global("global: Super+A", Qt::Key_A, super, A::none);
    global("global: Super+Z", Qt::Key_Z, super, A::none);
    global("global: Super+N", Qt::Key_N, super, A::none);
    global("global: Super+H", Qt::Key_H, super, A::none);
    global("global: Super+Q", Qt::Key_Q, super, A::none);
    global("global: typing", Qt::Key_L, none, A::none);
}

// Runs one row: builds the press, asks match for the source and focus, and compares action, tab
// index and consumed separately so a failure names the field that differs.
void tst_Shortcuts::table()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, unshiftedKey);
    QFETCH(KeySource, source);
    QFETCH(KeyFocus, focus);
    QFETCH(ShortcutAction, action);
    QFETCH(int, tabIndex);
    QFETCH(bool, consumed);

    // unshiftedKey is the key beneath the shifted symbol; it is 0 in every row but the
    // other-layout one, where it carries Key_3.
    const KeyPress press{key, Qt::KeyboardModifiers(modifiers), unshiftedKey};
    const ShortcutMatch result = match(press, source, focus);
    QCOMPARE(result.action, action);
    QCOMPARE(result.tabIndex, tabIndex);
    QCOMPARE(result.consumed, consumed);
}

// Rows pair the modifiers a chord was recorded with against the modifier state of a key event,
// both as X masks, and say whether the chord fires.
void tst_Shortcuts::hotKey_data()
{
    using namespace HotKey;
    QTest::addColumn<unsigned>("chordModifiers");
    QTest::addColumn<unsigned>("state");
    QTest::addColumn<bool>("toggles");

    // The bit the row calls AltGr's; like the lock masks, it must not stop a match.
    const unsigned mod5 = 1u << 7;
    const unsigned ctrlAlt = controlMask | mod1Mask;
    // Lock, mod2 and the mod5 bit may be added freely, but any extra Shift, mod1 or mod4 bit, or
    // any missing chord bit, refuses the match.
    QTest::newRow("Control+`") << controlMask << controlMask << true;
    QTest::newRow("with Caps Lock") << controlMask << (controlMask | lockMask) << true;
    QTest::newRow("with NumLock") << controlMask << (controlMask | mod2Mask) << true;
    QTest::newRow("with both locks") << controlMask << (controlMask | lockMask | mod2Mask) << true;
    QTest::newRow("with AltGr's bit") << controlMask << (controlMask | mod5) << true;
    QTest::newRow("Control+Shift+`") << controlMask << (controlMask | shiftMask) << false;
    QTest::newRow("Control+Alt+`") << controlMask << ctrlAlt << false;
    QTest::newRow("Control+Super+`") << controlMask << (controlMask | mod4Mask) << false;
    QTest::newRow("` alone") << controlMask << 0u << false;
    QTest::newRow("Caps Lock alone") << controlMask << lockMask << false;
    // A recorded chord must match in full: Control alone fails for a Ctrl+Alt chord, so a subset
    // of the chord's bits is not enough.
    QTest::newRow("recorded Ctrl+Alt") << ctrlAlt << ctrlAlt << true;
    QTest::newRow("recorded Ctrl+Alt, with NumLock") << ctrlAlt << (ctrlAlt | mod2Mask) << true;
    QTest::newRow("recorded Ctrl+Alt, Control alone") << ctrlAlt << controlMask << false;
    QTest::newRow("recorded Ctrl+Alt, with Shift") << ctrlAlt << (ctrlAlt | shiftMask) << false;
    QTest::newRow("recorded Super+Shift") << (mod4Mask | shiftMask) << (mod4Mask | shiftMask) << true;
}

void tst_Shortcuts::hotKey()
{
    QFETCH(unsigned, chordModifiers);
    QFETCH(unsigned, state);
    QFETCH(bool, toggles);
    HotKey::Chord chord;
    chord.modifiers = chordModifiers;
    QCOMPARE(HotKey::modifiersMatch(chord, state), toggles);
}

// The sets are listed in a fixed order: the chord alone, with Lock, with the NumLock mask passed
// in, then with both.
void tst_Shortcuts::hotKeyGrabs()
{
    using namespace HotKey;
    // Every set a grab needs still matches the chord, or the grab and the rule disagree.
    for (unsigned modifiers : {controlMask, controlMask | mod1Mask | shiftMask, mod4Mask}) {
        Chord chord;
        chord.modifiers = modifiers;
        // The second argument is the mask that stands for NumLock; passing 0 drops the two sets
        // that would add it.
        const QList<unsigned> sets = grabModifierSets(modifiers, mod2Mask);
        QCOMPARE(sets, (QList<unsigned>{modifiers, modifiers | lockMask, modifiers | mod2Mask,
                                        modifiers | lockMask | mod2Mask}));
        // Each grabbed set must also pass modifiersMatch, otherwise the key would be grabbed and
        // then ignored.
        for (unsigned set : sets)
            QVERIFY(modifiersMatch(chord, set));
    }
    // With a NumLock mask of 0 only the plain and Lock sets remain, so the list shrinks from four
    // to two.
    QCOMPARE(grabModifierSets(controlMask, 0), (QList<unsigned>{controlMask, controlMask | lockMask}));
}

// Each row gives a chord as modifiers, key name and keysym, then the label shown to the user and
// the stored text, which has the form Mods+<keyname>:keysym with the keysym in lower-case hex
// without a prefix.
void tst_Shortcuts::hotKeyTexts_data()
{
    using namespace HotKey;
    QTest::addColumn<unsigned>("modifiers");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("stored");

    // The default chord uses the library's graveKeysym constant, so the label and stored text must
    // agree with defaultChord(), which listTexts also checks.
    QTest::newRow("the default") << controlMask << u"TLDE"_s << graveKeysym << u"Ctrl+`"_s
                                 << u"Ctrl+<TLDE>:60"_s;
    // The label shows the letter in capitals even though the stored keysym is the lower-case one.
    QTest::newRow("a letter, named in capitals")
        << (controlMask | mod1Mask) << u"AC01"_s << quint32(0x61) << u"Ctrl+Alt+A"_s
        << u"Ctrl+Alt+<AC01>:61"_s;
    QTest::newRow("a function key") << (mod4Mask | shiftMask) << u"FK05"_s << quint32(0xffc2)
                                    << u"Super+Shift+F5"_s << u"Super+Shift+<FK05>:ffc2"_s;
    QTest::newRow("a dead key") << mod1Mask << u"TLDE"_s << quint32(0xfe52) << u"Alt+^"_s
                                << u"Alt+<TLDE>:fe52"_s;
    QTest::newRow("a Cyrillic letter") << controlMask << u"AD01"_s << quint32(0x010004b9)
                                       << u"Ctrl+\u04b8"_s << u"Ctrl+<AD01>:10004b9"_s;
    // When the keysym has no label of its own, the label falls back to the key name in angle
    // brackets, while the stored text still keeps the keysym.
    QTest::newRow("a key of no name of ours") << controlMask << u"I248"_s << quint32(0x1008ff2a)
                                              << u"Ctrl+<I248>"_s << u"Ctrl+<I248>:1008ff2a"_s;
    QTest::newRow("space") << mod4Mask << u"SPCE"_s << quint32(0x20) << u"Super+Space"_s
                           << u"Super+<SPCE>:20"_s;
}

// What the settings store comes back as the same chord, and the label is what the list shows.
void tst_Shortcuts::hotKeyTexts()
{
    QFETCH(unsigned, modifiers);
    QFETCH(QString, keyName);
    QFETCH(quint32, keysym);
    QFETCH(QString, label);
    QFETCH(QString, stored);
    // Chord is built in field order: modifiers, key name, then keysym.
    const HotKey::Chord chord{modifiers, keyName, keysym};
    QCOMPARE(HotKey::label(chord), label);
    QCOMPARE(HotKey::encode(chord), stored);
    // decode(encode(chord)) must give back an equal chord, so a stored hot key survives a restart
    // unchanged.
    QCOMPARE(HotKey::decode(stored), std::optional<HotKey::Chord>(chord));
}

void tst_Shortcuts::unreadableHotKeyTexts_data()
{
    // Each row is a stored text that decode must reject: empty text, no modifier or Shift alone,
    // an unknown or repeated modifier, a key name longer than four characters, a missing or
    // non-hex keysym, and a plain Qt key-sequence text.
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString();
    QTest::newRow("no modifier") << u"<TLDE>:60"_s;
    QTest::newRow("Shift alone") << u"Shift+<AC01>:61"_s;
    QTest::newRow("unknown modifier") << u"Hyper+<AC01>:61"_s;
    QTest::newRow("modifier twice") << u"Ctrl+Ctrl+<AC01>:61"_s;
    QTest::newRow("key name too long") << u"Ctrl+<ABCDE>:61"_s;
    QTest::newRow("no keysym") << u"Ctrl+<AC01>"_s;
    QTest::newRow("keysym not hex") << u"Ctrl+<AC01>:zz"_s;
    // A label is not a stored text, so settings that hold a label are read as no chord at all.
    QTest::newRow("a Qt key sequence") << u"Ctrl+`"_s;
}

// A stored text that is no chord is never taken for one.
void tst_Shortcuts::unreadableHotKeyTexts()
{
    QFETCH(QString, stored);
    QVERIFY(!HotKey::decode(stored));
}

void tst_Shortcuts::hotKeyRefusals_data()
{
    // An empty reason means the chord is accepted; otherwise the exact message is compared,
    // including the name of the taken shortcut.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("unshiftedKey");
    QTest::addColumn<QString>("reason");

    // Shift alone does not count, as the "Shift alone" row shows, and F5 with no modifier is
    // refused too.
    const QString needs = u"A hot key needs Control, Alt or Super"_s;
    QTest::newRow("a letter alone") << int(Qt::Key_A) << int(none) << 0 << needs;
    QTest::newRow("Shift alone") << int(Qt::Key_A) << int(Qt::ShiftModifier) << 0 << needs;
    QTest::newRow("F5 alone") << int(Qt::Key_F5) << int(none) << 0 << needs;
    QTest::newRow("Super+T") << int(Qt::Key_T) << int(super) << 0
                             << u"Already the shortcut for New Tab (Super+T)"_s;
    // The Ctrl+Shift alias is refused with the Super chord it stands for, since the panel would
    // act on either.
    QTest::newRow("Ctrl+Shift+T stands for Super+T")
        << int(Qt::Key_T) << int(ctrlShift) << 0 << u"Already the shortcut for New Tab (Super+T)"_s;
    QTest::newRow("Super+,") << int(Qt::Key_Comma) << int(super) << 0
                             << u"Already the shortcut for Settings (Super+,)"_s;
    // The shifted "{" comes with its unshifted key, so the refusal finds the Super+Shift+[ row.
    QTest::newRow("Ctrl+Shift+[ stands for Super+Shift+[")
        << int(Qt::Key_BraceLeft) << int(ctrlShift) << int(Qt::Key_BracketLeft)
        << u"Already the shortcut for Previous / Next Tab (Super+Shift+[ / ])"_s;
    // One message covers every Jump to Tab digit.
    QTest::newRow("Super+3") << int(Qt::Key_3) << int(super) << 0
                             << u"Already the shortcut for Jump to Tab (Super+1\u20139)"_s;
    // Chords of the notes editor's rows count as taken too, not only the terminal's.
    QTest::newRow("Super+Shift+Z, the notes' Redo")
        << int(Qt::Key_Z) << int(superShift) << 0 << u"Already the shortcut for Redo (Super+Shift+Z)"_s;
    QTest::newRow("Super+Q") << int(Qt::Key_Q) << int(super) << 0
                             << u"Already the shortcut for Quit Wendlark (Super+Q)"_s;
    QTest::newRow("Ctrl+`") << int(Qt::Key_QuoteLeft) << int(ctrl) << 0 << QString();
    QTest::newRow("Ctrl+Alt+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::AltModifier) << 0
                                << QString();
    QTest::newRow("Super+F12") << int(Qt::Key_F12) << int(super) << 0 << QString();
    // Ctrl+T is accepted: the table has no panel row for it, so plain Ctrl chords do not clash
    // with the panel.
    QTest::newRow("Ctrl+T: a terminal's own key, no row")
        << int(Qt::Key_T) << int(ctrl) << 0 << QString();
}

// A chord the panel's rows use, or one without Control, Alt or Super, is refused, naming why.
void tst_Shortcuts::hotKeyRefusals()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, unshiftedKey);
    QFETCH(QString, reason);
    // The press is built in the same order as in table(): key, modifiers, unshifted key.
    QCOMPARE(HotKeyRefusal::reason({key, Qt::KeyboardModifiers(modifiers), unshiftedKey}), reason);
}

namespace {

// The presses a key text of the shortcuts list names, as a user makes them: "Super+Shift+[ / ]"
// is two presses, "Super+1–9" nine, "Super++" the plus key. Empty when the text names a key this
// reader does not know, which fails the test that asks.
QList<KeyPress> pressesNamed(const QString &text)
{
    // Maps the key texts the list prints that are not a single letter or digit to Qt keys; "+"
    // here is the key after a modifier prefix has been stripped, as in "Super++".
    const QHash<QString, int> symbols{
        {u"+"_s, Qt::Key_Plus},      {u"\u2212"_s, Qt::Key_Minus},  {u"\u2191"_s, Qt::Key_Up},
        {u"\u2193"_s, Qt::Key_Down}, {u"["_s, Qt::Key_BracketLeft}, {u"]"_s, Qt::Key_BracketRight},
        {u","_s, Qt::Key_Comma},     {u"Home"_s, Qt::Key_Home},     {u"End"_s, Qt::Key_End},
        {u"PgUp"_s, Qt::Key_PageUp}, {u"PgDn"_s, Qt::Key_PageDown}};
    QList<KeyPress> presses;
    // Declared outside the loop so that an alternative without a Super+ prefix keeps the modifiers
    // of the one before it.
    Qt::KeyboardModifiers modifiers;
    // For example, "Super+Shift+[ / ]" gives "Super+Shift+[" and "]": the first yields Meta|Shift
    // with BracketLeft, and the second inherits Meta|Shift with BracketRight.
    const QStringList alternatives = text.split(u" / "_s);
    for (qsizetype i = 0; i < alternatives.size(); ++i) {
        QString name = alternatives.at(i);
        // Later alternatives without modifiers of their own share the first one's.
        if (i == 0 || name.startsWith(u"Super+"_s))
            modifiers = {};
        // Super is stripped before Shift, so "Super+Shift+X" loses both prefixes, while
        // "Shift+Super+X" would keep "Super+" in the name and fail.
        for (const auto &[prefix, modifier] :
             {std::pair{u"Super+"_s, Qt::MetaModifier}, std::pair{u"Shift+"_s, Qt::ShiftModifier}}) {
            // The size check keeps a prefix when nothing would follow it, so "Super++" strips only
            // the first "Super+" and leaves "+".
            if (name.startsWith(prefix) && name.size() > prefix.size()) {
                modifiers |= modifier;
                name = name.mid(prefix.size());
            }
        }
        // A digit range such as "1–9" yields one press per digit, both ends included, which makes
        // nine presses; a digit's code point equals its Qt key code.
        if (name.size() == 3 && name.at(1) == u'\u2013') { // a range of digits
            for (QChar digit = name.at(0); digit <= name.at(2); digit = QChar(digit.unicode() + 1))
                presses.append({digit.unicode(), modifiers});
        } else if (symbols.contains(name)) {
            presses.append({symbols.value(name), modifiers});
        } else if (name.size() == 1 && name.at(0).isLetterOrNumber()) {
            // Qt's letter key codes are the upper-case code points, so "k" and "K" both give
            // Qt::Key_K.
            presses.append({name.at(0).toUpper().unicode(), modifiers});
        } else {
            // One unknown part empties the whole result, so listTexts fails on the full key text
            // rather than checking only part of it.
            return {};
        }
    }
    return presses;
}

// Renders the press as QKeySequence text, used only to name the failing press in test messages.
QString describe(const KeyPress &press)
{
    return QKeySequence(QKeyCombination(press.modifiers, Qt::Key(press.key))).toString();
}

} // namespace

// One row per entry of the terminal list and of the notes list, each with the focus under which
// that list applies.
void tst_Shortcuts::listTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<KeyFocus>("focus");

    const auto rows =
        [](const QList<ShortcutListTexts::Entry> &entries, KeyFocus focus, const char *table) {
        for (const ShortcutListTexts::Entry &entry : entries)
            QTest::addRow("%s: %s", table, qPrintable(entry.key)) << entry.key << focus;
    };
    rows(ShortcutListTexts::terminalEntries(), KeyFocus::terminal, "terminal");
    rows(ShortcutListTexts::notesEntries(), KeyFocus::notesEditor, "notes");
}

// Every key the shortcuts list names does something where the list says: the list is written by
// hand, not derived from the handlers, so the two could drift apart.
void tst_Shortcuts::listTexts()
{
    QFETCH(QString, key);
    QFETCH(KeyFocus, focus);

    // The hot key toggles the panel from anywhere; the panel's own rows never see it.
    if (key == u"Ctrl+`") {
        // The hot key is checked against the default chord's label instead of match, because match
        // never sees the global hot key.
        QCOMPARE(HotKey::label(HotKey::defaultChord()), key);
        return;
    }
    const QList<KeyPress> presses = pressesNamed(key);
    // An empty result means pressesNamed could not read the text, and the message shows which
    // entry it was.
    QVERIFY2(!presses.isEmpty(), qPrintable(key));
    for (const KeyPress &press : presses) {
        const ShortcutMatch result = match(press, KeySource::panel, focus);
        QVERIFY2(result.consumed, qPrintable(describe(press)));
        // markUserInput counts as a failure: it only flags typing and leaves the key to the
        // terminal.
        QVERIFY2(result.action != ShortcutAction::none && result.action != ShortcutAction::markUserInput,
                 qPrintable(describe(press)));
        // The note under the list: where the desktop keeps a Super key, Ctrl+Shift with the same
        // key does the same, except for the one key it names.
        if (focus != KeyFocus::terminal || !press.modifiers.testFlag(Qt::MetaModifier))
            continue;
        // The alias press carries its own key as the unshifted key, so it tests the same key under
        // Ctrl+Shift with no layout translation.
        const KeyPress alias{press.key, Qt::ControlModifier | Qt::ShiftModifier, press.key};
        // Super+Shift+G is the one exception: its Ctrl+Shift form is Ctrl+Shift+G, which the table
        // maps to Find Next.
        const bool named = press.key == Qt::Key_G && press.modifiers.testFlag(Qt::ShiftModifier);
        // Each Super press in the terminal must match exactly like its alias unless it is the
        // exception, which must differ: Super+T and Ctrl+Shift+T are both newTab, while
        // Super+Shift+G (findPrevious) and Ctrl+Shift+G (findNext) differ.
        QVERIFY2((match(alias, KeySource::panel, focus) == result) != named,
                 qPrintable(describe(press)));
        // When the exception is met, the list's footnote must name it, so the text stays true to
        // the table.
        if (named)
            QVERIFY(ShortcutListTexts::footnote().contains(u"except for Find Previous"_s));
    }
}

// No QApplication is created; every check calls plain functions.
QTEST_APPLESS_MAIN(tst_Shortcuts)
#include "tst_Shortcuts.moc"
