// The hot key's recorder in the settings' footer on a real LarkState with temporary settings
// (offscreen): what it says about a chord it refuses, Esc, the way back to Control+backtick, and
// the shortcuts list showing the chosen chord. The chords that are taken reach the real X server in
// tst_app_hotkey_x11.

#include "base/HotKey.h"
#include "settings/HotKeyRecorder.h"
#include "settings/SettingsFooterCard.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutsListView.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QAbstractButton>
#include <QApplication>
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

    RecorderRig()
    {
        LarkStateEnvironment env = f.environment();
        env.grabHotKey = [this](const HotKey::Chord &chord) {
            grabs.append(chord);
            return answer;
        };
        state = std::make_unique<LarkState>(env);
        footer = std::make_unique<SettingsFooterCard>(*state);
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

QTEST_MAIN(tst_HotKeyRecorder)

#include "tst_HotKeyRecorder.moc"
