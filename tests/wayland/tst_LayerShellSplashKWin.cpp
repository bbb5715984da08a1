// The launch splash of the real application on a headless KWin with our layer-shell plugin,
// beside a native window of another application that covers the output and holds the keyboard:
// the keys typed while the splash shows reach that window, and the pointer resting over the
// splash, where the pill would be at the output's corner, does not open the panel when the splash
// ends. Keys and the pointer come through KWin's fake input.

#include "KWinSession.h"
#include "LayerShellApp.h"
#include "OwnProcess.h"
#include "PeerWindow.h"
#include "TestDirs.h"
#include "geometry/PanelGeometry.h"

#include <QImage>
#include <QProcess>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// The peer's colour (Qt::darkCyan); a window rule of KWin's makes it cover the output.
const QColor peerColour(0, 128, 128);
const QByteArray peerRule = "[General]\ncount=1\nrules=1\n\n"
                            "[1]\nDescription=the tests' native window\n"
                            "wmclass=wendlark_x11_peer\nwmclassmatch=1\n"
                            "position=0,0\npositionrule=2\n"
                            "size=1280,800\nsizerule=2\n"
                            "noborder=true\nnoborderrule=2\n";
const QSize outputSize(KWinSession::outputWidth, KWinSession::outputHeight);
// The pill is 9 pixels wide: its first 8 columns are the pill's, never the peer's.
constexpr int pillColumns = 8;
// The splash's window, 640 by 440, is centred on the output; the point at its right, well inside
// its canvas, lies beyond the open panel's reach of the output's left half.
const QRect splashWindow(QPoint((KWinSession::outputWidth - 640) / 2,
                                (KWinSession::outputHeight - 440) / 2),
                         QSize(640, 440));
const QPoint splashRight(splashWindow.right() - 60, splashWindow.center().y());
// A point the open panel covers and the splash does not.
const QPoint panelProbe(KWinSession::outputWidth / 4, 60);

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

} // namespace

class tst_LayerShellSplashKWin : public QObject {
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
        // As KWin's user: KWin offers its fake input only to a program it can read.
        QVERIFY(LayerShellApp::startInput(
            m_input, KWinSession::asKWinUser({QStringLiteral(INPUT_PATH)}),
            m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment())));
        // The daemon is the test's, as the application's user, so the test ends it.
        QVERIFY(LayerShellApp::startDaemon(m_daemon, m_home + u"/d.sock"_s, KWinSession::asKWinUser));
        qputenv("WAYLAND_DISPLAY", m_kwin.clientEnvironment({}).value(u"WAYLAND_DISPLAY"_s).toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        // A window's first frame under a busy software-rendering KWin takes longer than most
        // waits: twice the bound.
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(QPoint(), outputSize), 2 * waitMs));
    }

    void cleanupTestCase()
    {
        endProcess(m_app);
        QFile::remove(artifactPath(u"kwin-splash-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(u"kwin-splash-app.log"_s));
        m_peer.stop();
        endByClosingInput(m_input);
        endProcess(m_daemon);
        m_kwin.stop();
    }

    // The splash shows while the native window keeps the keyboard: keys typed then reach it. The
    // pointer rests over the splash's left margin, at the place of the pill's rows as the
    // splash's own coordinates count them; when the splash ends the panel stays closed and the
    // native window keeps the keys.
    void theSplashTakesNeitherKeysNorThePillsPointer()
    {
        // A click gives the peer the keyboard; its first key shows it has it.
        QVERIFY(LayerShellApp::pointer(m_input, u"click"_s, QPoint(KWinSession::outputWidth * 3 / 4, 40),
                                       outputSize));
        QVERIFY(peerGetsKeys());
        QProcessEnvironment env = LayerShellApp::layerShellEnvironment(
            m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment()), m_home, m_home,
            m_home + u"/d.sock"_s);
        env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
        // The whole animation, not the reduced one: the splash shows for longer.
        env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"0"_s);
        QVERIFY(LayerShellApp::start(m_app, KWinSession::asKWinUser({QStringLiteral(APP_PATH)}), env,
                                     m_dir.file(u"app.log"_s)));
        QVERIFY(QTest::qWaitFor([&] { return splashShown(m_kwin.screenshot()); }, waitMs));
        const int before = peerKeys();
        QVERIFY(LayerShellApp::tell(m_input, u"type abc"_s));
        // Typed while the splash still showed, not after.
        const QImage splash = m_kwin.screenshot();
        splash.save(artifactPath(u"kwin-splash.png"_s));
        QVERIFY(splashShown(splash));
        // The pill shows once the splash ended, at its start-up place below the output's top.
        const int middle = int(PanelGeometry::startupPillTopGap + PanelGeometry::pillHeight / 2);
        const QPoint overSplash(splashWindow.left() + 4, splashWindow.top() + middle);
        QVERIFY(pointerTo(overSplash));
        QVERIFY(pointerTo(overSplash + QPoint(1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(peerKeys(), before + 3, waitMs);

        QVERIFY(QTest::qWaitFor([&] { return !splashShown(m_kwin.screenshot()); }, waitMs));
        QTRY_COMPARE_WITH_TIMEOUT(pillMiddle(m_kwin.screenshot()), middle, waitMs);
        // The marker: a key typed after the splash ended reaches the native window.
        QVERIFY(peerGetsKeys());
        QVERIFY(!panelShown(m_kwin.screenshot()));
        QVERIFY(pointerTo(overSplash + QPoint(2, 2)));
        QVERIFY(peerGetsKeys());
        QVERIFY(!panelShown(m_kwin.screenshot()));
    }

private:
    int peerKeys() const { return LayerShellApp::keysBesideModifiers(m_peer); }

    // The marker: a key that reaches the peer, typed until one does.
    bool peerGetsKeys()
    {
        const int before = peerKeys();
        return LayerShellApp::typeUntil(m_input, [&] { return peerKeys() > before; });
    }

    bool pointerTo(QPoint p) { return LayerShellApp::pointer(m_input, u"move"_s, p, outputSize); }

    TempDir m_dir;
    QString m_home;
    KWinSession m_kwin;
    QProcess m_input;
    QProcess m_daemon;
    PeerWindow m_peer;
    QProcess m_app;
};

QTEST_GUILESS_MAIN(tst_LayerShellSplashKWin)
#include "tst_LayerShellSplashKWin.moc"
