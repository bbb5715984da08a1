// The keyboard of the real application on a headless KWin with our layer-shell plugin, beside a
// native window of another application that covers the output: after the terminal's context menu
// closes with Escape (KWin then leaves the keyboard with no surface and gives it back to the panel
// on the next key), every key typed into the open panel runs in its shell, none lost, and nothing
// typed once the panel closed runs there; and the hot key bound through the desktop portal with
// KDE's backend is bound once, not again at the next start while the chord is unchanged, and again
// for a chord changed since. Keys and the pointer come through KWin's fake input.

#include "AppProcess.h"
#include "KWinPanelTest.h"
#include "OwnProcess.h"
#include "base/HotKey.h"

#include <QDBusMessage>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <algorithm>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// KDE's portal names the component of our shortcuts after the application.
const QString component = u"wendlark"_s;
const QString boundLog = u"The shortcuts portal binds the hot key to"_s;

} // namespace

class tst_LayerShellKeysKWin : public KWinPanelTest {
    Q_OBJECT

private slots:
    void initTestCase() { startDesktop(); }

    void cleanupTestCase() { stopDesktop(u"kwin-keys-app.log"_s); }

    // The terminal's menu opened and closed with Escape: with the panel left open, every key
    // typed at once lands in its shell, the first ones too; closed, the keys that KWin then sends
    // to its surface run nowhere (shown by a line typed into the panel opened again).
    void keysAfterTheTerminalsMenuClosed_data() { addTerminalsMenuRows(); }

    void keysAfterTheTerminalsMenuClosed()
    {
        QFETCH(bool, closeThePanel);
        startPeerAndApp();
        checkKeysAfterTheTerminalsMenuClosed(closeThePanel);
    }

    // KDE's portal shows its shortcut settings at every bind: the chord is bound at the first
    // start, not at the next one while it is unchanged (whose chord still opens the panel), and
    // bound again at a start after the user chose another chord.
    void thePortalBindsAChordOnce()
    {
        if (!m_portal)
            QSKIP(qPrintable(m_noPortal));
        startPeerAndApp();
        const QString settings = u"systemsettings://kcm_keys/"_s + component;
        QTRY_VERIFY_WITH_TIMEOUT(fileText(appLog()).contains(u"binds the hot key to \"Ctrl+`\""_s),
                                 waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal(), QStringList{settings}, waitMs);

        const QStringList sessionsBefore = portalSessions();
        restartApp();
        // The marker: the new start opened its own portal session, and the chord opens its panel
        // through it.
        QVERIFY(QTest::qWaitFor(
            [&] {
            const QStringList sessions = portalSessions();
            return std::any_of(sessions.cbegin(), sessions.cend(), [&](const QString &session) {
                return !sessionsBefore.contains(session);
            });
            },
            waitMs));
        QVERIFY(chord(u"ctrl+grave"_s));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        // Typed into once it holds the keyboard: a toggle before that gives it the keyboard
        // instead of closing it, as the hot key does.
        typeIntoShell(u"opened-by-the-chord"_s);
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
        QCOMPARE(m_kwin.openedByPortal(), QStringList{settings});
        QVERIFY(!fileText(appLog()).contains(boundLog));

        // Another chord, as the recorder stores it.
        endProcess(m_app);
        {
            QSettings disk(AppProcess::settingsFile(m_home + u"/settings"_s), QSettings::IniFormat);
            disk.setValue(u"Wendlark.hotKey"_s,
                          HotKey::encode({HotKey::controlMask | HotKey::mod1Mask, u"AD06"_s, 0x79}));
        }
        restartApp();
        QTRY_VERIFY_WITH_TIMEOUT(fileText(appLog()).contains(boundLog), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal(), QStringList({settings, settings}), waitMs);
    }

private:
    // The portal's open sessions, by their object paths' last two parts (the client and its
    // token).
    QStringList portalSessions() const
    {
        const QString root = u"/org/freedesktop/portal/desktop/session"_s;
        QStringList sessions;
        for (const QString &client : childNodes(root)) {
            for (const QString &token : childNodes(root + u'/' + client))
                sessions << client + u'/' + token;
        }
        return sessions;
    }

    QStringList childNodes(const QString &path) const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s, path,
                                                          u"org.freedesktop.DBus.Introspectable"_s,
                                                          u"Introspect"_s);
        const QDBusMessage reply = m_kwin.bus().call(ask, QDBus::Block, waitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        QStringList nodes;
        static const QRegularExpression node(u"<node name=\"([^\"]+)\""_s);
        for (auto it = node.globalMatch(reply.arguments().constFirst().toString()); it.hasNext();)
            nodes << it.next().captured(1);
        return nodes;
    }

    void restartApp()
    {
        endProcess(m_app);
        QFile::remove(appLog());
        startPeerAndApp();
    }
};

QTEST_GUILESS_MAIN(tst_LayerShellKeysKWin)
#include "tst_LayerShellKeysKWin.moc"
