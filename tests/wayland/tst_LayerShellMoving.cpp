// The real application on a headless sway (or KWin, built with ON_KWIN) with our layer-shell plugin, its
// panel open (left pinned by the last run) and handled by the tests' own pointer: a drag on its header
// moves it along the edge it is docked at and towards others, a drag on its top or left resize handle
// moves that edge and no other, and once `wendlark --toggle` closes it the pill rests whole on the
// output, on the edge the panel was left nearest. Where the panel shows is read from grim's screenshots.

#include "LayerShellApp.h"
#include "OwnProcess.h"
#include "TestDirs.h"
#ifdef ON_KWIN
#include "KWinSession.h"
#else
#include "SwayServer.h"
#endif
#include "geometry/PanelGeometry.h"
#include "models/SettingsKeys.h"
#include "models/SettingsSnapshot.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>


using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

#ifdef ON_KWIN
using Compositor = KWinSession;
const QString compositorName = u"kwin"_s;
constexpr auto asCompositorUser = &KWinSession::asKWinUser;
constexpr auto giveToCompositorUser = &KWinSession::giveToKWinUser;
#else
using Compositor = SwayServer;
const QString compositorName = u"sway"_s;
// Sway refuses root, so as root the application runs as the compositor's user too.
constexpr auto asCompositorUser = &SwayServer::asSwayUser;
constexpr auto giveToCompositorUser = &SwayServer::giveToSwayUser;
#endif

const QRect output(0, 0, Compositor::outputWidth, Compositor::outputHeight);
// The panel's frame at the start (in the output's pixels, y down): near the bottom edge, which
// holds the dock, with room on every side.
const QRect startFrame(340, 330, 600, 400);
// The header of the sidebar (the default layout) between its window buttons and its update
// button, and a point of the top and of the left resize handle, from the frame's top left.
const QPoint headerPoint(80, 24);
const QPoint topHandlePoint(300, 4);
const QPoint leftHandlePoint(4, 200);
// Where the pointer rests while a screenshot is read: a corner the panel never reaches, its
// cursor's square left out of what is measured.
const QPoint pointerRest(1270, 790);
const QRect cursorSquare(1262, 782, 18, 18);
// The steps of a drag: each a motion the panel follows.
constexpr int dragSteps = 8;
// Antialiased rounded corners may blur the frame by a pixel.
constexpr int slack = 2;

// A frame in the output's pixels (y down) in the panel's screen space (y up).
QPointF screenOrigin(const QRect &frame)
{
    return QPointF(frame.left(), output.height() - frame.top() - frame.height());
}

// What shows on the output other than its background, less the resting cursor.
QRect shownArea(const QImage &shot, QRgb background)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    QRect shown;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xffffff) != (background & 0xffffff) && !cursorSquare.contains(x, y))
                shown |= QRect(x, y, 1, 1);
        }
    }
    return shown;
}

bool near(const QRect &a, const QRect &b)
{
    return qAbs(a.left() - b.left()) <= slack && qAbs(a.top() - b.top()) <= slack
        && qAbs(a.right() - b.right()) <= slack && qAbs(a.bottom() - b.bottom()) <= slack;
}

QString text(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The pill resting on `edge` of the output, whole.
bool pillOn(const QRect &pill, ScreenEdge edge)
{
    const int depth = int(PanelGeometry::pillWidth);
    const int length = int(PanelGeometry::pillHeight);
    const bool vertical = edge == ScreenEdge::left || edge == ScreenEdge::right;
    if (!output.contains(pill) || (vertical ? pill.width() : pill.height()) > depth + slack
        || (vertical ? pill.height() : pill.width()) < length - slack)
        return false;
    switch (edge) {
    case ScreenEdge::left: return pill.left() == output.left();
    case ScreenEdge::right: return pill.right() == output.right();
    case ScreenEdge::top: return pill.top() == output.top();
    case ScreenEdge::bottom: return pill.bottom() == output.bottom();
    }
    return false;
}

// Along its edge, the pill lies within the span of the panel it was made from.
bool alongSpan(const QRect &pill, ScreenEdge edge, const QRect &panel)
{
    if (edge == ScreenEdge::left || edge == ScreenEdge::right)
        return pill.top() >= panel.top() - slack && pill.bottom() <= panel.bottom() + slack;
    return pill.left() >= panel.left() - slack && pill.right() <= panel.right() + slack;
}

} // namespace

class tst_LayerShellMoving : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
#ifdef ON_KWIN
        if (KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
#endif
        if (::geteuid() == 0)
            QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0711) == 0);
        QVERIFY2(m_compositor.start(), qPrintable(m_compositor.errorString()));
        // Plugged in before any client starts, and kept: the seat has a pointer throughout.
        // As the compositor's user: KWin offers its fake input only to a program it can read.
        QVERIFY(LayerShellApp::startInput(
            m_input, asCompositorUser({QStringLiteral(INPUT_PATH)}),
            m_compositor.clientEnvironment(QProcessEnvironment::systemEnvironment())));
        QVERIFY(pointerTo(pointerRest));
        const QImage empty = m_compositor.screenshot();
        QVERIFY(!empty.isNull());
        m_background = empty.pixel(output.center());
        QCOMPARE(shownArea(empty, m_background), QRect());
    }

    void cleanup()
    {
        endProcess(m_app);
        endProcess(m_daemon);
    }

    void cleanupTestCase()
    {
        // Kept beside the screenshots, for a failure's reader.
        QFile::remove(artifactPath(compositorName + u"-moving-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(compositorName + u"-moving-app.log"_s));
        endByClosingInput(m_input);
        m_compositor.stop();
    }

    // Each drag starts on the panel at the start frame, docked at the bottom edge; `grab` is
    // where on the frame it starts, `by` how far it goes.
    void aDragMovesThePanelAndItsDockFollows_data()
    {
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QRect>("moved");
        QTest::addColumn<ScreenEdge>("dock");

        QTest::newRow("the header, along the edge")
            << headerPoint << QPoint(-200, 0) << startFrame.translated(-200, 0) << ScreenEdge::bottom;
        QTest::newRow("the header, to the right edge")
            << headerPoint << QPoint(300, -150) << startFrame.translated(300, -150) << ScreenEdge::right;
        QTest::newRow("the header, to the top edge")
            << headerPoint << QPoint(-100, -300) << startFrame.translated(-100, -300) << ScreenEdge::top;
        QTest::newRow("the top handle") << topHandlePoint << QPoint(0, -120)
                                        << startFrame.adjusted(0, -120, 0, 0) << ScreenEdge::bottom;
        QTest::newRow("the left handle") << leftHandlePoint << QPoint(-150, 0)
                                         << startFrame.adjusted(-150, 0, 0, 0) << ScreenEdge::bottom;
    }

    void aDragMovesThePanelAndItsDockFollows()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, by);
        QFETCH(QRect, moved);
        QFETCH(ScreenEdge, dock);
        // Left pinned, the panel comes back open at its frame.
        startApp();
        QVERIFY(waitForShown([](const QRect &shown) { return near(shown, startFrame); }));

        QVERIFY(drag(startFrame.topLeft() + grab, by));
        QVERIFY(waitForShown([&](const QRect &shown) { return near(shown, moved); }));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s);
        m_compositor.screenshot().save(
            artifactPath(compositorName + u"-moved-%1.png"_s.arg(QString(tag).replace(u' ', u'-'))));

        // Closed, the pill rests on the edge nearest to where the panel was left, on the output.
        QVERIFY(toggle());
        QVERIFY(waitForShown(
            [&](const QRect &shown) { return pillOn(shown, dock) && alongSpan(shown, dock, moved); }));
    }

private:
    QString home() const
    {
        return m_dir.file(u"home-%1"_s.arg(m_runs));
    }
    QString socketPath() const
    {
        return home() + u"/d.sock"_s;
    }

    // A settings file of the test's own: the panel at the start frame, docked at the bottom edge
    // below it, and pinned, so it opens at the start and the pointer resting away leaves it open.
    bool writeSettings(const QString &settingsDir)
    {
        SettingsSnapshot snapshot;
        snapshot.panelPosition = screenOrigin(startFrame);
        snapshot.expandedSize = QSizeF(startFrame.size());
        snapshot.dockedEdge = ScreenEdge::bottom;
        snapshot.pillEdgeOffset = startFrame.left();
        const QString file = settingsDir + u"/Wendlark/Wendlark.ini"_s;
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QString(SettingsKeys::settings), snapshot.encode());
            settings.setValue(QString(SettingsKeys::panelPinned), true);
            settings.sync();
            if (settings.status() != QSettings::NoError)
                return false;
        }
        return giveToCompositorUser(settingsDir) && giveToCompositorUser(settingsDir + u"/Wendlark"_s)
            && giveToCompositorUser(file);
    }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = LayerShellApp::layerShellEnvironment(
            m_compositor.clientEnvironment(QProcessEnvironment::systemEnvironment()), home(), home(),
            socketPath());
#ifdef ON_KWIN
        env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
#else
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
#endif
        return env;
    }

    // A new application with a home and settings of its own, and its own daemon.
    void startApp()
    {
        ++m_runs;
        QVERIFY(QDir().mkpath(home() + u"/settings/Wendlark"_s));
        QVERIFY(giveToCompositorUser(home()));
        QVERIFY(::chmod(QFile::encodeName(home()).constData(), 0700) == 0);
        QVERIFY(writeSettings(home() + u"/settings"_s));
        // The daemon is the test's, as its user's, so the test ends it: one the application
        // started would outlive it.
        QVERIFY(LayerShellApp::startDaemon(m_daemon, socketPath(), asCompositorUser));
        QVERIFY(LayerShellApp::start(m_app, asCompositorUser({QStringLiteral(APP_PATH)}),
                                     appEnvironment(), m_dir.file(u"app.log"_s), QIODevice::Append));
    }

    // Waits until what shows on the output (with the pointer at rest) passes `check`.
    template<typename Check>
    bool waitForShown(Check check)
    {
        QImage shot;
        QRect shown;
        if (QTest::qWaitFor(
                [&] { return check(shown = shownArea(shot = m_compositor.screenshot(), m_background)); },
                waitMs))
            return true;
        qWarning("shown on the output: %s", qPrintable(text(shown)));
        shot.save(artifactPath(compositorName + u"-moving-failed.png"_s));
        return false;
    }

    // The left button held from `from` while the pointer goes `by` in steps, let go there; the
    // pointer rests away afterwards.
    bool drag(QPoint from, QPoint by)
    {
        if (!pointerTo(from) || !input(u"press"_s))
            return false;
        // At a hand's pace, a pointer report each frame: the virtual pointer could otherwise
        // outrun a loaded application by far more than a mouse does.
        for (int step = 1; step <= dragSteps; ++step) {
            if (!pointerTo(from + by * step / dragSteps))
                return false;
            QTest::qWait(16);
        }
        return input(u"release"_s) && pointerTo(pointerRest);
    }

    bool pointerTo(QPoint p)
    {
        return LayerShellApp::pointer(m_input, u"move"_s, p, output.size());
    }

    bool toggle()
    {
        return LayerShellApp::run(asCompositorUser({QStringLiteral(APP_PATH), u"--toggle"_s}),
                                  appEnvironment());
    }

    bool input(const QString &command)
    {
        return LayerShellApp::tell(m_input, command);
    }

    TempDir m_dir;
    Compositor m_compositor;
    QProcess m_input;
    QProcess m_app;
    QProcess m_daemon;
    QRgb m_background = 0;
    int m_runs = 0;
};

QTEST_GUILESS_MAIN(tst_LayerShellMoving)
#include "tst_LayerShellMoving.moc"
