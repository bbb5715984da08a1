// The real application on a headless KWin with our layer-shell plugin and the desktop portal with
// its KDE backend on the session's own D-Bus, beside a native window of another application that
// covers the output: the pill at the output's left edge above that window (seen in KWin's own
// screenshots), the hot key bound through the real GlobalShortcuts portal and listed in KWin's
// global shortcuts, the chord pressed on KWin's keyboard opening the panel with the keyboard and
// closing it again with the keys going back to the native window, a trigger changed in the
// desktop's shortcut settings followed, and the pointer over the pill opening the panel. Keys and
// pointer moves come through KWin's fake input.

#include "KWinPanelTest.h"
#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QKeyCombination>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

const QRect output(0, 0, KWinSession::outputWidth, KWinSession::outputHeight);
// The component the portal registers our session's shortcuts under: KDE's portal names it after
// the application, and after the session's token where it knows no application (ours runs
// without a sandbox or a registered id).
const QString component = u"wendlark"_s;

// KWin's own key code of a chord, as its shortcut settings store it.
int keyCode(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeyCombination(modifiers, key).toCombined();
}

} // namespace

class tst_LayerShellKWin : public KWinPanelTest {
    Q_OBJECT

private slots:
    void initTestCase() { startDesktop(); }

    // Kept beside the screenshots, for a failure's reader.
    void cleanupTestCase() { stopDesktop(u"kwin-app.log"_s); }

    void thePillSitsAtTheLeftEdgeAboveANativeWindow()
    {
        startPeerAndApp();
        const bool shown = QTest::qWaitFor([&] { return pillRows(screenshot(), output).size() >= 100; },
                                           waitMs);
        screenshot().save(artifactPath(u"kwin-pill-above-native-window.png"_s));
        QVERIFY2(shown, qPrintable(u"pill rows: %1"_s.arg(pillRows(screenshot(), output).size())));
        QVERIFY(!panelShown(screenshot()));
    }

    // The portal registers the chord in KWin's global shortcuts, where the desktop's settings
    // list it; pressed on KWin's keyboard, it opens the panel, which takes the keys, and closes
    // it again, the keys going back to the native window. A trigger the user gives it in those
    // settings is the one that works from then on.
    void theChordBoundThroughThePortalOpensThePanel()
    {
        if (!m_portal)
            QSKIP(qPrintable(m_noPortal));
        startPeerAndApp();
        const int defaultChord = keyCode(Qt::ControlModifier, Qt::Key_QuoteLeft);
        QVERIFY2(QTest::qWaitFor([&] { return shortcutKeys() == QList<int>{defaultChord}; }, waitMs),
                 qPrintable(fileText(appLog())));
        // BindShortcuts answered with the shortcut listed, and the trigger KWin gave it; Plasma
        // 5.27's portal shows the user its entry in System Settings' shortcuts instead of asking.
        QTRY_VERIFY_WITH_TIMEOUT(fileText(appLog()).contains(u"binds the hot key to \"Ctrl+`\""_s),
                                 waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal(),
                                  QStringList{u"systemsettings://kcm_keys/"_s + component}, waitMs);
        QVERIFY(pointerTo(QPoint(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2)));
        QVERIFY(QTest::qWaitFor([&] { return pillRows(screenshot(), output).size() >= 100; }, waitMs));
        toggleByChord(u"ctrl+grave"_s, u"typed-chord"_s, u"stray-chord"_s);

        // As System Settings does it: KWin's shortcut registry takes another trigger for our
        // action.
        const int otherChord = keyCode(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y);
        QDBusMessage change = QDBusMessage::createMethodCall(
            u"org.kde.kglobalaccel"_s, u"/kglobalaccel"_s, u"org.kde.KGlobalAccel"_s,
            u"setForeignShortcut"_s);
        change << actionId() << QVariant::fromValue(QList<int>{otherChord});
        QCOMPARE(m_kwin.bus().call(change, QDBus::Block, waitMs).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(shortcutKeys() == QList<int>{otherChord}, waitMs);
        toggleByChord(u"ctrl+alt+y"_s, u"typed-changed-chord"_s, u"stray-changed-chord"_s);
        // The line typed after the panel closed would have run before the one typed since.
        QVERIFY(!QFile::exists(m_home + u"/stray-chord"_s));
    }

    // The pointer over the pill opens the panel, which takes the keys; moving away closes it,
    // and the keys typed then never reach its shell.
    void hoveringThePillOpensThePanel()
    {
        startPeerAndApp();
        int middle = -1;
        QVERIFY(
            QTest::qWaitFor([&] { return (middle = pillMiddle(screenshot(), output)) >= 0; }, waitMs));
        const QPoint pill(4, middle);
        const QPoint away(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2);
        QVERIFY(pointerTo(away));
        QVERIFY(pointerTo(pill));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        screenshot().save(artifactPath(u"kwin-panel-by-hover.png"_s));
        const int before = peerKeys();
        typeIntoShell(u"typed-hover"_s);
        QCOMPARE(peerKeys(), before);

        QVERIFY(pointerTo(away));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
        afterClosing(before, u"stray-hover"_s);

        // The marker: a line typed into the panel opened again, after the stray one.
        QVERIFY(pointerTo(pill));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        typeIntoShell(u"typed-hover-again"_s);
        QVERIFY(!QFile::exists(m_home + u"/stray-hover"_s));
        QVERIFY(pointerTo(away));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
    }

private:
    // Our action as KWin's shortcut registry names it: component, action, and their display names.
    QStringList actionId() const
    {
        return {component, QString::fromLatin1(PortalHotKey::shortcutId), component, QString()};
    }

    // The keys KWin's shortcut registry holds for our action.
    QList<int> shortcutKeys() const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.kde.kglobalaccel"_s, u"/kglobalaccel"_s,
                                                          u"org.kde.KGlobalAccel"_s, u"shortcut"_s);
        ask << actionId();
        const QDBusMessage reply = m_kwin.bus().call(ask, QDBus::Block, waitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QList<int>>(reply.arguments().constFirst());
    }

    // The chord opens the panel with the keyboard, a line typed runs in its shell and nothing of
    // it reaches the native window, and the chord closes it; `stray` names the file of a line
    // typed after that.
    void toggleByChord(const QString &keys, const QString &file, const QString &stray)
    {
        QVERIFY(!panelShown(screenshot()));
        const int before = peerKeys();
        QVERIFY(chord(keys));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        screenshot().save(artifactPath(u"kwin-panel-by-chord.png"_s));
        typeIntoShell(file);
        QCOMPARE(peerKeys(), before);
        QVERIFY(chord(keys));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
        afterClosing(before, stray);
    }

    // The closed panel no longer asks for the keyboard: a line typed now (into the file `stray`)
    // must not run in its shell. KWin 5.27 activates a top-layer surface that starts to ask for
    // the keyboard and does nothing when it stops, so the keys do not go back to the window that
    // had them until it is clicked.
    void afterClosing(int before, const QString &stray)
    {
        QVERIFY(type(u"echo stray > %1/%2"_s.arg(m_home, stray)));
        QVERIFY(chord(u"Return"_s));
        QEXPECT_FAIL("", "KWin 5.27 does not hand the keyboard back when a layer surface lets it go",
                     Continue);
        QVERIFY(peerGetsKeys(before));
        clickThePeer();
    }
};

QTEST_GUILESS_MAIN(tst_LayerShellKWin)
#include "tst_LayerShellKWin.moc"
