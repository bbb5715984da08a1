// The hot key's recorder in the settings' footer on a real LarkState with temporary settings
// (offscreen): what it says about a chord it refuses, Esc, the way back to Control+backtick, and
// the shortcuts list showing the chosen chord, and the chord taken from a key event alone where no X
// server names the keys (native Wayland), which sway's configuration line follows. The chords that
// are taken reach the real X server in tst_app_hotkey_x11.

#include "base/HotKey.h"
#include "settings/HotKeyRecorder.h"
#include "settings/SettingsFooterCard.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutsListView.h"
#include "views/controls/MiddleElidedText.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

const QString storedKey = u"Wendlark.hotKey"_s;

// Control+Alt with the key of A on a US keyboard.
HotKey::Chord ctrlAltA()
{
    return {HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61};
}

struct RecorderRig {
    StateFixture f;
    QList<HotKey::Chord> grabs;
    HotKey::Grab answer = HotKey::Grab::taken;
    std::unique_ptr<LarkState> state;
    std::unique_ptr<SettingsFooterCard> footer;

    RecorderRig(bool sway = false)
    {
        // The footer offers sway's configuration line where $SWAYSOCK names a sway.
        const QByteArray swaySocket = qgetenv("SWAYSOCK");
        if (sway)
            qputenv("SWAYSOCK", "/nonexistent/sway.sock");
        LarkStateEnvironment env = f.environment();
        env.grabHotKey = [this](const HotKey::Chord &chord) {
            grabs.append(chord);
            return answer;
        };
        state = std::make_unique<LarkState>(env);
        footer = std::make_unique<SettingsFooterCard>(*state);
        qputenv("SWAYSOCK", swaySocket);
        footer->resize(280, footer->sizeHint().height());
        footer->show();
    }

    HotKeyRecorder &recorder() const { return *footer->hotKeyRecorder(); }
    QString listedHotKey() const { return footer->shortcutsList()->rows().first()->key(); }
};

} // namespace

class tst_HotKeyRecorder : public QObject {
    Q_OBJECT

private slots:
    void refusedChordSaysWhyAndRecordingGoesOn_data();
    void refusedChordSaysWhyAndRecordingGoesOn();
    void escapeKeepsTheChordHeld();
    void wayBackToTheDefaultChord_data();
    void wayBackToTheDefaultChord();
    void chordFromTheKeyEventWithoutAnXServer_data();
    void chordFromTheKeyEventWithoutAnXServer();
};

void tst_HotKeyRecorder::refusedChordSaysWhyAndRecordingGoesOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("message");

    QTest::newRow("a letter alone") << int(Qt::Key_A) << Qt::KeyboardModifiers()
                                    << u"A hot key needs Control, Alt or Super"_s;
    QTest::newRow("Shift alone") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << u"A hot key needs Control, Alt or Super"_s;
    QTest::newRow("a row of the list") << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::MetaModifier)
                                       << u"Already the shortcut for New Tab (Super+T)"_s;
    QTest::newRow("the Ctrl+Shift form of a row")
        << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
        << u"Already the shortcut for Find (Super+F)"_s;
}

void tst_HotKeyRecorder::refusedChordSaysWhyAndRecordingGoesOn()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, message);
    RecorderRig rig;
    QTest::mouseClick(rig.recorder().chip(), Qt::LeftButton);
    QVERIFY(rig.recorder().isRecording());

    // A modifier alone is the start of a chord, not one.
    QTest::keyClick(&rig.recorder(), Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(rig.recorder().isRecording());
    QTest::keyClick(&rig.recorder(), Qt::Key(key), modifiers);

    QCOMPARE(rig.recorder().message(), message);
    QVERIFY(rig.recorder().isRecording());
    QVERIFY(rig.grabs.isEmpty());
    QCOMPARE(rig.state->preferences().hotKey(), HotKey::defaultChord());
    QCOMPARE(rig.listedHotKey(), u"Ctrl+`"_s);
}

void tst_HotKeyRecorder::escapeKeepsTheChordHeld()
{
    RecorderRig rig;
    QTest::mouseClick(rig.recorder().chip(), Qt::LeftButton);
    QTest::keyClick(&rig.recorder(), Qt::Key_A);
    QVERIFY(!rig.recorder().message().isEmpty());

    QTest::keyClick(&rig.recorder(), Qt::Key_Escape);
    QVERIFY(!rig.recorder().isRecording());
    QCOMPARE(rig.recorder().message(), QString());
    QCOMPARE(rig.recorder().chip()->text(), u"Ctrl+`"_s);
    QVERIFY(rig.grabs.isEmpty());
}

void tst_HotKeyRecorder::wayBackToTheDefaultChord_data()
{
    QTest::addColumn<HotKey::Grab>("answer");
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken") << HotKey::Grab::taken << u"Ctrl+`"_s << QString();
    QTest::newRow("another application holds it")
        << HotKey::Grab::inUse << u"Ctrl+Alt+A"_s << u"Ctrl+` is in use by another application"_s;
}

// The way back shows only while another chord is chosen; the list shows the chord chosen.
void tst_HotKeyRecorder::wayBackToTheDefaultChord()
{
    QFETCH(HotKey::Grab, answer);
    QFETCH(QString, chord);
    QFETCH(QString, message);
    RecorderRig rig;
    QVERIFY(rig.recorder().resetButton()->isHidden());
    QCOMPARE(rig.state->chooseHotKey(ctrlAltA()), HotKey::Grab::taken);
    QCOMPARE(rig.recorder().chip()->text(), u"Ctrl+Alt+A"_s);
    QCOMPARE(rig.listedHotKey(), u"Ctrl+Alt+A"_s);
    QVERIFY(!rig.recorder().resetButton()->isHidden());
    rig.recorder().layout()->activate();

    rig.answer = answer;
    QTest::mouseClick(rig.recorder().resetButton(), Qt::LeftButton);
    QCOMPARE(rig.grabs.last(), HotKey::defaultChord());
    QCOMPARE(rig.recorder().chip()->text(), chord);
    QCOMPARE(rig.listedHotKey(), chord);
    QCOMPARE(rig.recorder().message(), message);
    rig.state->preferences().writeNow();
    QCOMPARE(rig.f.settings->value(storedKey).toString(),
             HotKey::encode(answer == HotKey::Grab::taken ? HotKey::defaultChord() : ctrlAltA()));
}

void tst_HotKeyRecorder::chordFromTheKeyEventWithoutAnXServer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode"); // evdev + 8, as a Wayland compositor's key reaches Qt
    QTest::addColumn<quint32>("keysym"); // what the compositor's keymap gave, modifiers held
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("swayLine");
    const auto ctrlAlt = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("a letter") << int(Qt::Key_A) << ctrlAlt << 38u << 0x61u << u"Ctrl+Alt+<AC01>:61"_s
                              << u"bindsym Ctrl+Mod1+a exec wendlark --toggle"_s;
    QTest::newRow("the first level of a shifted key")
        << int(Qt::Key_Exclam) << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier) << 10u
        << 0x21u << u"Alt+Shift+<AE01>:31"_s << u"bindsym Mod1+Shift+1 exec wendlark --toggle"_s;
    // The keymap's Control+Alt level of a function key switches the virtual terminal.
    QTest::newRow("a function key at another level")
        << int(Qt::Key_F5) << ctrlAlt << 71u << 0x1008fe05u << u"Ctrl+Alt+<FK05>:ffc2"_s
        << u"bindsym Ctrl+Mod1+F5 exec wendlark --toggle"_s;
    QTest::newRow("Caps Lock on") << int(Qt::Key_Y) << ctrlAlt << 29u << 0x59u << u"Ctrl+Alt+<AD06>:79"_s
                                  << u"bindsym Ctrl+Mod1+y exec wendlark --toggle"_s;
    // A French keyboard's key of A on a US one gives "q": the same key, its own label.
    QTest::newRow("a layout other than the default")
        << int(Qt::Key_Q) << ctrlAlt << 38u << 0x71u << u"Ctrl+Alt+<AC01>:71"_s
        << u"bindsym Ctrl+Mod1+q exec wendlark --toggle"_s;
    QTest::newRow("Super") << int(Qt::Key_QuoteLeft) << Qt::KeyboardModifiers(Qt::MetaModifier) << 49u
                           << 0x60u << u"Super+<TLDE>:60"_s
                           << u"bindsym Mod4+grave exec wendlark --toggle"_s;
    QTest::newRow("no key and no keysym") << int(Qt::Key_A) << ctrlAlt << 0u << 0u << QString()
                                          << u"bindsym Ctrl+grave exec wendlark --toggle"_s;
}

// Without an X server (offscreen here, as on native Wayland) the recorder takes the chord from the
// event's scan code, keysym and modifiers; sway's line follows it.
void tst_HotKeyRecorder::chordFromTheKeyEventWithoutAnXServer()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, keysym);
    QFETCH(QString, stored);
    QFETCH(QString, swayLine);
    RecorderRig rig(true);
    QTest::mouseClick(rig.recorder().chip(), Qt::LeftButton);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, keysym, 0);
    QApplication::sendEvent(&rig.recorder(), &press);

    const auto *line = rig.footer->findChild<MiddleElidedText *>(u"swayBindingLine"_s);
    QVERIFY(line);
    QCOMPARE(line->text(), swayLine);
    rig.state->preferences().writeNow();
    if (stored.isEmpty()) {
        QCOMPARE(rig.recorder().message(), u"This key cannot be a hot key here"_s);
        QVERIFY(rig.recorder().isRecording());
        QVERIFY(rig.grabs.isEmpty());
        return;
    }
    QVERIFY(!rig.recorder().isRecording());
    QCOMPARE(rig.grabs.size(), 1);
    QCOMPARE(HotKey::encode(rig.grabs.constFirst()), stored);
    QCOMPARE(rig.f.settings->value(storedKey).toString(), stored);
}

QTEST_MAIN(tst_HotKeyRecorder)

#include "tst_HotKeyRecorder.moc"
