// The real application on a headless KWin with our layer-shell plugin and the desktop portal with
// its KDE backend on the session's own D-Bus, beside a native window of another application that
// covers the output: the pill at the output's left edge above that window (seen in KWin's own
// screenshots), the hot key bound through the real GlobalShortcuts portal and listed in KWin's
// global shortcuts, the chord pressed on KWin's keyboard opening the panel with the keyboard and
// closing it again with the keys going back to the native window, a trigger changed in the
// desktop's shortcut settings followed, and the pointer over the pill opening the panel. Keys and
// pointer moves come through KWin's fake input.

#include "OwnProcess.h"
#include "KWinSession.h"
#include "LayerShellApp.h"
#include "PeerWindow.h"
#include "TestDirs.h"
#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QImage>
#include <QKeyCombination>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// The peer's colour (Qt::darkCyan); a window rule of KWin's makes it cover the output.
const QColor peerColour(0, 128, 128);
// The pill is 9 pixels wide: its first 8 columns are the pill's, never the peer's.
constexpr int pillColumns = 8;
const QByteArray peerRule = "[General]\ncount=1\nrules=1\n\n"
                            "[1]\nDescription=the tests' native window\n"
                            "wmclass=wendlark_x11_peer\nwmclassmatch=1\n"
                            "position=0,0\npositionrule=2\n"
                            "size=1280,800\nsizerule=2\n"
                            "noborder=true\nnoborderrule=2\n";
// The component the portal registers our session's shortcuts under: KDE's portal names it after
// the application, and after the session's token where it knows no application (ours runs
// without a sandbox or a registered id).
const QString component = u"wendlark"_s;

// The rows whose first pillColumns pixels all show something other than the peer, which lies
// beneath them (its far side shows in the same row): the pill above the native window.
QList<int> pillRows(const QImage &shot)
{
    QList<int> rows;
    for (int y = 0; y < shot.height(); ++y) {
        bool pill = shot.pixelColor(shot.width() - 1, y) == peerColour;
        for (int x = 0; pill && x < pillColumns; ++x)
            pill = shot.pixelColor(x, y) != peerColour;
        if (pill)
            rows.append(y);
    }
    return rows;
}

// The open panel covers the middle of the output's left half; the pill never reaches there.
bool panelShown(const QImage &shot)
{
    return !shot.isNull()
        && shot.pixelColor(KWinSession::outputWidth / 4, KWinSession::outputHeight / 2) != peerColour;
}

// KWin's own key code of a chord, as its shortcut settings store it.
int keyCode(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeyCombination(modifiers, key).toCombined();
}

} // namespace

class tst_LayerShellKWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
        QVERIFY(m_dir.isValid());
        m_home = m_dir.file(u"home"_s);
        QVERIFY(LayerShellApp::makeHome(m_dir.path(), m_home, KWinSession::giveToKWinUser));
        QVERIFY2(m_kwin.start(peerRule), qPrintable(m_kwin.errorString()));
        m_portal = m_kwin.startPortal();
        if (!m_portal)
            m_noPortal = m_kwin.errorString();
        // A portal that is installed and does not come up is a failure, not a reason to skip.
        QVERIFY2(m_portal || m_noPortal.contains(u"not installed"_s), qPrintable(m_noPortal));
        // As KWin's user: KWin offers its fake input only to a program it can read.
        QVERIFY(LayerShellApp::startInput(
            m_input, KWinSession::asKWinUser({QStringLiteral(INPUT_PATH)}),
            m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment())));
        // The daemon is the test's, as the application's user, so the test ends it.
        QVERIFY(LayerShellApp::startDaemon(m_daemon, socketPath(), KWinSession::asKWinUser));
    }

    void cleanupTestCase()
    {
        endProcess(m_app);
        // Kept beside the screenshots, for a failure's reader.
        QFile::remove(artifactPath(u"kwin-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(u"kwin-app.log"_s));
        endByClosingInput(m_input);
        endProcess(m_daemon);
        m_peer.stop();
        m_kwin.stop();
    }

    void thePillSitsAtTheLeftEdgeAboveANativeWindow()
    {
        startPeerAndApp();
        const bool shown = QTest::qWaitFor([&] { return pillRows(m_kwin.screenshot()).size() >= 100; },
                                           waitMs);
        m_kwin.screenshot().save(artifactPath(u"kwin-pill-above-native-window.png"_s));
        QVERIFY2(shown, qPrintable(u"pill rows: %1"_s.arg(pillRows(m_kwin.screenshot()).size())));
        QVERIFY(!panelShown(m_kwin.screenshot()));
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
                 qPrintable(fileText(m_dir.file(u"app.log"_s))));
        // BindShortcuts answered with the shortcut listed, and the trigger KWin gave it; Plasma
        // 5.27's portal shows the user its entry in System Settings' shortcuts instead of asking.
        QTRY_VERIFY_WITH_TIMEOUT(
            fileText(m_dir.file(u"app.log"_s)).contains(u"binds the hot key to \"Ctrl+`\""_s), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal(),
                                  QStringList{u"systemsettings://kcm_keys/"_s + component}, waitMs);
        QVERIFY(pointerTo(QPoint(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2)));
        QVERIFY(QTest::qWaitFor([&] { return pillRows(m_kwin.screenshot()).size() >= 100; }, waitMs));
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
        QList<int> rows;
        QVERIFY(
            QTest::qWaitFor([&] { return !(rows = pillRows(m_kwin.screenshot())).isEmpty(); }, waitMs));
        const QPoint pill(4, rows.at(rows.size() / 2));
        const QPoint away(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2);
        QVERIFY(pointerTo(away));
        QVERIFY(pointerTo(pill));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        m_kwin.screenshot().save(artifactPath(u"kwin-panel-by-hover.png"_s));
        const int before = peerKeys();
        typeIntoShell(u"typed-hover"_s);
        QCOMPARE(peerKeys(), before);

        QVERIFY(pointerTo(away));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
        afterClosing(before, u"stray-hover"_s);

        // The marker: a line typed into the panel opened again, after the stray one.
        QVERIFY(pointerTo(pill));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        typeIntoShell(u"typed-hover-again"_s);
        QVERIFY(!QFile::exists(m_home + u"/stray-hover"_s));
        QVERIFY(pointerTo(away));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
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
    void toggleByChord(const QString &chord, const QString &file, const QString &stray)
    {
        QVERIFY(!panelShown(m_kwin.screenshot()));
        const int before = peerKeys();
        QVERIFY(press(chord));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        m_kwin.screenshot().save(artifactPath(u"kwin-panel-by-chord.png"_s));
        typeIntoShell(file);
        QCOMPARE(peerKeys(), before);
        QVERIFY(press(chord));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
        afterClosing(before, stray);
    }

    int peerKeys() const { return LayerShellApp::keysBesideModifiers(m_peer); }

    // The marker: a key that reaches the peer, typed until one does.
    bool peerGetsKeys(int before)
    {
        return LayerShellApp::typeUntil(m_input, [&] { return peerKeys() > before; });
    }

    // A click gives the peer the keyboard, as it would a person's window that KWin left without
    // it; its first key shows it has it.
    void clickThePeer()
    {
        QVERIFY(LayerShellApp::pointer(
            m_input, u"click"_s, QPoint(KWinSession::outputWidth * 3 / 4, KWinSession::outputHeight / 2),
            QSize(KWinSession::outputWidth, KWinSession::outputHeight)));
        QVERIFY(peerGetsKeys(peerKeys()));
    }

    // The closed panel no longer asks for the keyboard: a line typed now (into the file `stray`)
    // must not run in its shell. KWin 5.27 activates a top-layer surface that starts to ask for
    // the keyboard and does nothing when it stops, so the keys do not go back to the window that
    // had them until it is clicked.
    void afterClosing(int before, const QString &stray)
    {
        QVERIFY(type(u"echo stray > %1/%2"_s.arg(m_home, stray)));
        QVERIFY(press(u"Return"_s));
        QEXPECT_FAIL("", "KWin 5.27 does not hand the keyboard back when a layer surface lets it go",
                     Continue);
        QVERIFY(peerGetsKeys(before));
        clickThePeer();
    }

    // The shell may still be starting: the line is typed again until its file appears.
    void typeIntoShell(const QString &name)
    {
        QVERIFY2(
            LayerShellApp::typeUntilWritten(m_input, m_home + u'/' + name, u"through-kwin-"_s + name),
            qPrintable(fileText(m_dir.file(u"app.log"_s))));
    }

    QString socketPath() const { return m_home + u"/d.sock"_s; }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = LayerShellApp::layerShellEnvironment(
            m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment()), m_home, m_home,
            socketPath());
        env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
        return env;
    }

    // Each started once, the application after the portal: it asks the session's bus for the
    // portal as it starts. The peer has the keyboard at the end.
    void startPeerAndApp()
    {
        if (m_app.state() == QProcess::NotRunning) {
            QVERIFY(LayerShellApp::start(m_app, KWinSession::asKWinUser({QStringLiteral(APP_PATH)}),
                                         appEnvironment(), m_dir.file(u"app.log"_s)));
        }
        if (!m_peerStarted) {
            const QProcessEnvironment env = m_kwin.clientEnvironment({});
            qputenv("WAYLAND_DISPLAY", env.value(u"WAYLAND_DISPLAY"_s).toUtf8());
            qputenv("QT_QPA_PLATFORM", "wayland");
            // A window's first frame under a busy software-rendering KWin takes longer than
            // most waits: twice the bound.
            QVERIFY(m_peer.start(QStringLiteral(PEER_PATH),
                                 QRect(0, 0, KWinSession::outputWidth, KWinSession::outputHeight),
                                 2 * waitMs));
            m_peerStarted = true;
        }
        clickThePeer();
    }

    bool input(const QString &command) { return LayerShellApp::tell(m_input, command); }
    bool pointerTo(QPoint p)
    {
        return LayerShellApp::pointer(m_input, u"move"_s, p,
                                      QSize(KWinSession::outputWidth, KWinSession::outputHeight));
    }
    bool type(const QString &text) { return input(u"type "_s + text); }
    bool press(const QString &keys) { return input(u"chord "_s + keys); }

    TempDir m_dir;
    QString m_home;
    KWinSession m_kwin;
    bool m_portal = false;
    QString m_noPortal;
    QProcess m_app;
    PeerWindow m_peer;
    bool m_peerStarted = false;
    QProcess m_input;
    QProcess m_daemon;
};

QTEST_GUILESS_MAIN(tst_LayerShellKWin)
#include "tst_LayerShellKWin.moc"
