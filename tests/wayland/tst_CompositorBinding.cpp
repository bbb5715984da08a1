// The hot key where sway grabs the keys: the configuration line for each chord, and the settings'
// footer that shows it under sway, follows the chosen chord and copies it (offscreen, on a real
// LarkState with temporary settings).

#include "base/HotKey.h"
#include "platform/CompositorBinding.h"
#include "views/controls/MiddleElidedText.h"
#include "settings/SettingsFooterCard.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

// Lets HotKey::Chord be a QTest column and be read back by QFETCH.
Q_DECLARE_METATYPE(wendlark::HotKey::Chord)

class tst_CompositorBinding : public QObject {
    Q_OBJECT

private slots:
    // Each row is a chord and the sway configuration line expected for it.
    void swayLine_data()
    {
        QTest::addColumn<HotKey::Chord>("chord");
        QTest::addColumn<QString>("line");
        QTest::newRow("the default, Control with the backtick key")
            << HotKey::defaultChord() << u"bindsym Ctrl+grave exec wendlark --toggle"_s;
        // Modifier masks are named in order (Ctrl, then Mod1), and the keysym 0x61 is written by
        // its name, "a".
        QTest::newRow("Control+Alt+A")
            << HotKey::Chord{HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61}
            << u"bindsym Ctrl+Mod1+a exec wendlark --toggle"_s;
        QTest::newRow("Super+Shift+F5")
            << HotKey::Chord{HotKey::mod4Mask | HotKey::shiftMask, u"FK05"_s, 0xffc2}
            << u"bindsym Mod4+Shift+F5 exec wendlark --toggle"_s;
        // Keysym 0 has no name, so no line can be made and the expected result is an empty string.
        QTest::newRow("a keysym without a name")
            << HotKey::Chord{HotKey::controlMask, u"TLDE"_s, 0} << QString();
    }

    void swayLine()
    {
        QFETCH(HotKey::Chord, chord);
        QFETCH(QString, line);
        QCOMPARE(CompositorBinding::swayLine(chord), line);
    }

    void theFooterShowsTheLineOnlyUnderSway_data()
    {
        QTest::addColumn<QString>("swaySocket");
        // Any non-empty socket path stands for sway; the empty row sets SWAYSOCK to an empty
        // value, which must count as another desktop.
        QTest::newRow("sway") << u"/run/user/1000/sway-ipc.sock"_s;
        QTest::newRow("another desktop") << QString();
    }

    void theFooterShowsTheLineOnlyUnderSway()
    {
        QFETCH(QString, swaySocket);
        // Set before the footer is built, since the line's presence is checked right after
        // building it.
        qputenv("SWAYSOCK", swaySocket.toUtf8());
        StateFixture f;
        LarkState state(f.environment());
        SettingsFooterCard footer(state);
        footer.resize(280, footer.sizeHint().height());
        footer.show();
        auto *line = footer.findChild<MiddleElidedText *>(u"swayBindingLine"_s);
        // Unset at once, so later rows and tests do not see sway.
        qunsetenv("SWAYSOCK");
        if (swaySocket.isEmpty()) {
            QVERIFY(!line);
            return;
        }
        QVERIFY(line);
        QCOMPARE(line->text(), u"bindsym Ctrl+grave exec wendlark --toggle"_s);

        // Changing the chord must update the shown line in place, with no new footer.
        state.preferences().setHotKey({HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61});
        QCOMPARE(line->text(), u"bindsym Ctrl+Mod1+a exec wendlark --toggle"_s);

        // The copy button beside the line.
        QAbstractButton *copy = line->parentWidget()->findChild<QAbstractButton *>();
        QVERIFY(copy);
        // Cleared first, so only the click can put the line's text there.
        QApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), line->text());
    }
};

QTEST_MAIN(tst_CompositorBinding)
#include "tst_CompositorBinding.moc"
