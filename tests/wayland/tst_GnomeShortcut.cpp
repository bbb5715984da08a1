// The hot key as a GNOME custom shortcut, written through GSettings into a private settings
// folder (the keyfile backend) with GNOME's own schema, and read back by GNOME's `gsettings` tool:
// ours is appended to the user's list, follows the chosen chord, and removing it gives the list
// back exactly as it was; the settings' row that does it, and the one offer over the panel that
// adds it on a GNOME Wayland session.

#include "TestDirs.h"
#include "base/HotKey.h"
#include "platform/GnomeShortcut.h"
#include "settings/GnomeShortcutOffer.h"
#include "settings/SettingsFooterCard.h"
#include "settings/SettingsRow.h"
#include "state/LarkState.h"
#include "views/controls/LarkSheet.h"
#include "StateFixture.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(wendlark::HotKey::Chord)

namespace {

const QString listSchema = u"org.gnome.settings-daemon.plugins.media-keys"_s;
const QString entrySchema =
    u"org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"_s
    u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/wendlark/"_s;
// What the user had before: two shortcuts of their own.
const QString usersList = u"['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"_s
                          u"custom0/', '/org/gnome/settings-daemon/plugins/media-keys/"_s
                          u"custom-keybindings/custom1/']"_s;
const QString oursInList =
    u"'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/wendlark/'"_s;

} // namespace

class tst_GnomeShortcut : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Before anything in this process touches GSettings: its backend is chosen once.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        if (!GnomeShortcut::isAvailable())
            QSKIP("GNOME's shortcut schema is not installed (gnome-settings-daemon-common)");
        QVERIFY(gsettings({u"set"_s, listSchema, u"custom-keybindings"_s, usersList}));
        QCOMPARE(get(listSchema, u"custom-keybindings"_s), usersList);
    }

    void accelerators_data()
    {
        QTest::addColumn<HotKey::Chord>("chord");
        QTest::addColumn<QString>("accelerator");
        QTest::newRow("Control with the backtick key") << HotKey::defaultChord() << u"<Control>grave"_s;
        QTest::newRow("Super+Shift+F5")
            << HotKey::Chord{HotKey::mod4Mask | HotKey::shiftMask, u"FK05"_s, 0xffc2}
            << u"<Super><Shift>F5"_s;
        QTest::newRow("Control+Alt+A")
            << HotKey::Chord{HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61}
            << u"<Control><Alt>a"_s;
    }

    void accelerators()
    {
        QFETCH(HotKey::Chord, chord);
        QFETCH(QString, accelerator);
        QCOMPARE(GnomeShortcut::accelerator(chord), accelerator);
    }

    void addedAfterTheUsersOwnAndRemovedLeavingThemAsTheyWere()
    {
        QVERIFY(!GnomeShortcut::isAdded());
        QVERIFY(GnomeShortcut::add(HotKey::defaultChord()));
        QVERIFY(GnomeShortcut::isAdded());
        QString appended = usersList;
        appended.insert(appended.size() - 1, u", "_s + oursInList);
        QCOMPARE(get(listSchema, u"custom-keybindings"_s), appended);
        QCOMPARE(get(entrySchema, u"command"_s), u"'wendlark --toggle'"_s);
        QCOMPARE(get(entrySchema, u"binding"_s), u"'<Control>grave'"_s);

        // Another chord changes ours in its place, never a second entry.
        QVERIFY(GnomeShortcut::add({HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61}));
        QCOMPARE(get(listSchema, u"custom-keybindings"_s), appended);
        QCOMPARE(get(entrySchema, u"binding"_s), u"'<Control><Alt>a'"_s);

        QVERIFY(GnomeShortcut::remove());
        QVERIFY(!GnomeShortcut::isAdded());
        QCOMPARE(get(listSchema, u"custom-keybindings"_s), usersList);
        QCOMPARE(get(entrySchema, u"binding"_s), u"''"_s);
    }

    // The user's way: the row in the hot-key settings on GNOME adds ours, follows a new chord and
    // takes it away again.
    void theSettingsRowAddsAndRemovesIt()
    {
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        StateFixture f;
        LarkState state(f.environment());
        SettingsFooterCard footer(state);
        footer.show();
        auto *row = footer.findChild<SettingsRow *>(u"gnomeShortcutRow"_s);
        qunsetenv("XDG_CURRENT_DESKTOP");
        QVERIFY(row);
        row->click();
        QVERIFY(get(listSchema, u"custom-keybindings"_s).endsWith(oursInList + u"]"_s));
        QCOMPARE(get(entrySchema, u"binding"_s), u"'<Control>grave'"_s);
        state.preferences().setHotKey({HotKey::mod4Mask | HotKey::shiftMask, u"FK05"_s, 0xffc2});
        QCOMPARE(get(entrySchema, u"binding"_s), u"'<Super><Shift>F5'"_s);
        row->click();
        QCOMPARE(get(listSchema, u"custom-keybindings"_s), usersList);
    }

    // Asked the first time the panel opens: "Add Shortcut" appends ours once, "Not Now" is
    // remembered over a restart, and a question dropped unanswered is asked at the next opening.
    // Either answer ends the offer, even once the shortcut is taken out again.
    void theOfferIsMadeOnceUntilAnswered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("Add Shortcut") << GnomeShortcutOffer::add << true << false;
        QTest::newRow("Not Now") << GnomeShortcutOffer::notNow << false << false;
        QTest::newRow("dropped unanswered") << -1 << false << true;
    }

    void theOfferIsMadeOnceUntilAnswered()
    {
        QFETCH(int, answer);
        QFETCH(bool, added);
        QFETCH(bool, askedAgain);
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        const auto restore = qScopeGuard([] {
            qunsetenv("XDG_CURRENT_DESKTOP");
            qunsetenv("WAYLAND_DISPLAY");
        });
        StateFixture f;
        {
            LarkState state(f.environment());
            QWidget panel;
            LarkSheet::makeHost(&panel);
            GnomeShortcutOffer offer(state, &panel);
            panel.show();
            state.panel().setIsExpanded(true);
            LarkSheet *sheet = LarkSheet::openOver(&panel);
            QVERIFY(sheet);
            QVERIFY(sheet->title().contains(HotKey::label(HotKey::defaultChord())));
            // Asked once while it is open, however often the panel opens.
            state.panel().setIsExpanded(false);
            state.panel().setIsExpanded(true);
            QCOMPARE(panel.findChildren<LarkSheet *>().size(), 1);
            if (answer < 0)
                sheet->cancel();
            else
                sheet->choose(answer);
            QTRY_VERIFY(!LarkSheet::openOver(&panel));
            QString expected = usersList;
            if (added)
                expected.insert(expected.size() - 1, u", "_s + oursInList);
            QCOMPARE(get(listSchema, u"custom-keybindings"_s), expected);
        }
        // The shortcut taken out again (from the settings) brings no new offer.
        if (added) {
            QVERIFY(GnomeShortcut::remove());
            QCOMPARE(get(listSchema, u"custom-keybindings"_s), usersList);
        }
        // The next start, over the same settings file.
        LarkState state(f.environment());
        QWidget panel;
        LarkSheet::makeHost(&panel);
        GnomeShortcutOffer offer(state, &panel);
        panel.show();
        state.panel().setIsExpanded(true);
        QCOMPARE(LarkSheet::openOver(&panel) != nullptr, askedAgain);
        QCOMPARE(get(listSchema, u"custom-keybindings"_s), usersList);
    }

private:
    bool gsettings(const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess tool;
        tool.start(u"gsettings"_s, arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return false;
        if (output)
            *output = tool.readAllStandardOutput().trimmed();
        return true;
    }

    QString get(const QString &schema, const QString &key)
    {
        QByteArray value;
        return gsettings({u"get"_s, schema, key}, &value) ? QString::fromUtf8(value) : QString();
    }

    TempDir m_dir;
};

QTEST_MAIN(tst_GnomeShortcut)
#include "tst_GnomeShortcut.moc"
