// The keyboard and the pointer of the real application on a headless sway with our layer-shell
// plugin, beside a floating native window of another application that covers the output: the
// launch splash takes neither the keys typed while it shows (they reach the native window) nor,
// with the pointer resting over it where the pill would be at the output's corner, opens the
// panel when it ends; and after the terminal's context menu closes with Escape every key typed
// into the open panel runs in its shell, and none typed once it closed. Keys and the pointer come
// from the tests' own virtual devices.

#include "LayerShellApp.h"
#include "OwnProcess.h"
#include "PeerWindow.h"
#include "SwayServer.h"
#include "TestDirs.h"
#include "geometry/PanelGeometry.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>


using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// The peer's colour (Qt::darkCyan); it floats over the whole output.
const QColor peerColour(0, 128, 128);
const QRect peerArea(0, 0, SwayServer::outputWidth, SwayServer::outputHeight);
// The pill is 9 pixels wide: its first 8 columns are the pill's, never the peer's.
constexpr int pillColumns = 8;
// The splash's window, 640 by 440, is centred on the output; the point at its right, well inside
// its canvas, lies beyond the open panel's reach of the output's left half.
const QRect splashWindow(QPoint((SwayServer::outputWidth - 640) / 2,
                                (SwayServer::outputHeight - 440) / 2),
                         QSize(640, 440));
const QPoint splashRight(splashWindow.right() - 60, splashWindow.center().y());
// Where the terminal is right-clicked: the middle of the open panel, which covers it.
const QPoint inTerminal(SwayServer::outputWidth / 4, SwayServer::outputHeight / 2);
// A point the open panel covers, above where the pointer rests for the menu (a screenshot may
// show the pointer's image).
const QPoint panelProbe(inTerminal - QPoint(0, 100));
// Beneath and right of the click, where the menu opens over the terminal's empty rows, clear of
// the pointer's image that a screenshot may hold.
const QRect underMenu(inTerminal + QPoint(30, 20), QSize(60, 24));

// The middle row of the pill above the peer, or -1 where none shows.
int pillMiddle(const QImage &shot)
{
    QList<int> rows;
    for (int y = 0; y < shot.height(); ++y) {
        bool pill = shot.pixelColor(shot.width() - 1, y) == peerColour;
        for (int x = 0; pill && x < pillColumns; ++x)
            pill = shot.pixelColor(x, y) != peerColour;
        if (pill)
            rows.append(y);
    }
    return rows.isEmpty() ? -1 : rows.at(rows.size() / 2);
}

bool splashShown(const QImage &shot)
{
    return !shot.isNull() && shot.pixelColor(splashRight) != peerColour;
}

bool panelShown(const QImage &shot)
{
    return !shot.isNull() && shot.pixelColor(panelProbe) != peerColour;
}

int changedPixels(const QImage &before, const QImage &after, const QRect &area)
{
    if (before.isNull() || after.isNull())
        return 0;
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

} // namespace

class tst_LayerShellKeysSway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_home = m_dir.file(u"home"_s);
        QVERIFY(LayerShellApp::makeHome(m_dir.path(), m_home, SwayServer::giveToSwayUser));
        QVERIFY2(
            m_sway.start(
                u"for_window [app_id=\"wendlark_x11_peer\"] floating enable, move position 0 0\n"_s),
            qPrintable(m_sway.errorString()));
        QVERIFY(LayerShellApp::startInput(
            m_input, {QStringLiteral(INPUT_PATH)},
            m_sway.clientEnvironment(QProcessEnvironment::systemEnvironment())));
        QVERIFY(LayerShellApp::startDaemon(m_daemon, socketPath(), SwayServer::asSwayUser));
        qputenv("WAYLAND_DISPLAY", appEnvironment().value(u"WAYLAND_DISPLAY"_s).toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), peerArea, waitMs));
        // Drawn where the splash and the panel are looked for.
        QVERIFY(QTest::qWaitFor(
            [&] {
            const QImage shot = m_sway.screenshot();
            return !shot.isNull() && !splashShown(shot) && !panelShown(shot);
            },
            waitMs));
    }

    void cleanupTestCase()
    {
        endProcess(m_app);
        QFile::remove(artifactPath(u"sway-keys-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(u"sway-keys-app.log"_s));
        m_peer.stop();
        endByClosingInput(m_input);
        endProcess(m_daemon);
        m_sway.stop();
    }

    // The splash shows while the native window keeps the keyboard: keys typed then reach it. The
    // pointer rests over the splash's left margin, at the place of the pill's rows as the
    // splash's own coordinates count them; when the splash ends the panel stays closed and the
    // native window keeps the keys.
    void theSplashTakesNeitherKeysNorThePillsPointer()
    {
        endProcess(m_app);
        giveThePeerTheKeyboard();
        // The whole animation, not the reduced one: the splash shows for longer.
        startApp(false);
        m_fullMotion = true;
        QVERIFY(QTest::qWaitFor([&] { return splashShown(m_sway.screenshot()); }, waitMs));
        const int before = m_peer.keyCount();
        QVERIFY(type(u"abc"_s));
        // Typed while the splash still showed, not after.
        const QImage splash = m_sway.screenshot();
        splash.save(artifactPath(u"sway-splash.png"_s));
        QVERIFY(splashShown(splash));
        // The pill shows once the splash ended, at its start-up place below the output's top.
        const int middle = int(PanelGeometry::startupPillTopGap + PanelGeometry::pillHeight / 2);
        const QPoint overSplash(splashWindow.left() + 4, splashWindow.top() + middle);
        QVERIFY(pointerTo(overSplash));
        QVERIFY(pointerTo(overSplash + QPoint(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.keyCount(), before + 3, waitMs);

        QVERIFY(QTest::qWaitFor([&] { return !splashShown(m_sway.screenshot()); }, waitMs));
        QTRY_COMPARE_WITH_TIMEOUT(pillMiddle(m_sway.screenshot()), middle, waitMs);
        // The marker: a key typed after the splash ended reaches the native window.
        QVERIFY(peerGetsKeys(m_peer.keyCount()));
        QVERIFY(!panelShown(m_sway.screenshot()));
        QVERIFY(pointerTo(overSplash + QPoint(2, 2)));
        QVERIFY(peerGetsKeys(m_peer.keyCount()));
        QVERIFY(!panelShown(m_sway.screenshot()));
    }

    // The terminal's menu opened and closed with Escape: with the panel left open, every key
    // typed at once lands in its shell; closed, nothing typed runs there (shown by a line typed
    // into the panel opened again).
    void keysAfterTheTerminalsMenuClosed_data()
    {
        QTest::addColumn<bool>("closeThePanel");
        QTest::newRow("the panel left open") << false;
        QTest::newRow("the panel closed") << true;
    }

    void keysAfterTheTerminalsMenuClosed()
    {
        QFETCH(bool, closeThePanel);
        // Started again with the panel's motion reduced.
        if (std::exchange(m_fullMotion, false))
            endProcess(m_app);
        if (m_app.state() == QProcess::NotRunning)
            startApp();
        giveThePeerTheKeyboard();
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_sway.screenshot()); }, waitMs));
        typeIntoShell(u"before-menu-"_s + QString::number(closeThePanel));
        const int before = m_peer.keyCount();

        const QImage withoutMenu = m_sway.screenshot();
        QVERIFY(LayerShellApp::pointer(m_input, u"rightclick"_s, inTerminal,
                                       QSize(SwayServer::outputWidth, SwayServer::outputHeight)));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
            return changedPixels(withoutMenu, m_sway.screenshot(), underMenu) > underMenu.width();
                     },
                     waitMs),
                 "the terminal's menu did not show");
        m_sway.screenshot().save(artifactPath(u"sway-terminal-menu.png"_s));
        QVERIFY(chord(u"Escape"_s));
        const bool menuClosed = QTest::qWaitFor(
            [&] { return changedPixels(withoutMenu, m_sway.screenshot(), underMenu) == 0; }, waitMs);
        withoutMenu.save(artifactPath(u"sway-before-menu.png"_s));
        m_sway.screenshot().save(artifactPath(u"sway-after-escape.png"_s));
        QVERIFY(menuClosed);

        if (!closeThePanel) {
            // Typed once, at once: a key lost on the way back makes another line.
            const QString file = m_home + u"/after-escape"_s;
            const QString text = u"every-key-after-escape"_s;
            QVERIFY(type(u"echo %1 > %2"_s.arg(text, file)));
            QVERIFY(chord(u"Return"_s));
            QTRY_COMPARE_WITH_TIMEOUT(fileText(file), text, waitMs);
            QVERIFY(panelShown(m_sway.screenshot()));
            QCOMPARE(m_peer.keyCount(), before);
            QVERIFY(toggle());
            QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_sway.screenshot()); }, waitMs));
            return;
        }
        QVERIFY(panelShown(m_sway.screenshot()));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_sway.screenshot()); }, waitMs));
        const QString stray = m_home + u"/stray-after-menu"_s;
        QVERIFY(type(u"echo stray > "_s + stray));
        QVERIFY(chord(u"Return"_s));
        // The marker: a line typed into the panel opened again runs after the stray one would
        // have.
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_sway.screenshot()); }, waitMs));
        typeIntoShell(u"marker-after-menu"_s);
        QVERIFY(!QFile::exists(stray));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_sway.screenshot()); }, waitMs));
    }

private:
    // The marker: a key that reaches the peer, typed until one does.
    bool peerGetsKeys(int before)
    {
        return LayerShellApp::typeUntil(m_input, [&] { return m_peer.keyCount() > before; });
    }

    void giveThePeerTheKeyboard()
    {
        QVERIFY(m_sway.swaymsg({u"[app_id=\"wendlark_x11_peer\"] focus"_s}).has_value());
        QVERIFY(peerGetsKeys(m_peer.keyCount()));
    }

    // The shell may still be starting: the line is typed again until its file appears.
    void typeIntoShell(const QString &name)
    {
        QVERIFY2(
            LayerShellApp::typeUntilWritten(m_input, m_home + u'/' + name, u"through-sway-"_s + name),
            qPrintable(fileText(m_dir.file(u"app.log"_s))));
    }

    QString socketPath() const { return m_home + u"/d.sock"_s; }

    QProcessEnvironment appEnvironment(bool reduceMotion = true) const
    {
        QProcessEnvironment env = LayerShellApp::layerShellEnvironment(
            m_sway.clientEnvironment(QProcessEnvironment::systemEnvironment()), m_home, m_home,
            socketPath());
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        if (!reduceMotion)
            env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"0"_s);
        return env;
    }

    void startApp(bool reduceMotion = true)
    {
        QVERIFY(LayerShellApp::start(m_app, SwayServer::asSwayUser({QStringLiteral(APP_PATH)}),
                                     appEnvironment(reduceMotion), m_dir.file(u"app.log"_s)));
    }

    bool toggle()
    {
        return LayerShellApp::run(SwayServer::asSwayUser({QStringLiteral(APP_PATH), u"--toggle"_s}),
                                  appEnvironment());
    }

    bool pointerTo(QPoint p)
    {
        return LayerShellApp::pointer(m_input, u"move"_s, p,
                                      QSize(SwayServer::outputWidth, SwayServer::outputHeight));
    }
    bool input(const QString &command) { return LayerShellApp::tell(m_input, command); }
    bool type(const QString &text) { return input(u"type "_s + text); }
    bool chord(const QString &keys) { return input(u"chord "_s + keys); }

    TempDir m_dir;
    QString m_home;
    SwayServer m_sway;
    QProcess m_app;
    QProcess m_input;
    QProcess m_daemon;
    PeerWindow m_peer;
    // The running application shows the whole animation.
    bool m_fullMotion = false;
};

QTEST_GUILESS_MAIN(tst_LayerShellKeysSway)
#include "tst_LayerShellKeysSway.moc"
