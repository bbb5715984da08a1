// The real application under a real X server (Xvfb with openbox), driven by xdotool like a user:
// vim in the panel's terminal keeps its ruler at the bottom-right corner readable, because the
// scroll buttons there show only while the pointer comes near them. The test has its own socket,
// settings folder, home and daemon.

#include "AppRig.h"
#include "geometry/PanelContentLayout.h"
#include "style/TimingCurve.h"
#include "TestDirs.h"
#include "views/terminal/ScrollButtons.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
// The output is drawn at most once per frame; this leaves it several.
constexpr int drawnMs = 300;

XServer *server = nullptr;

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void save(const QImage &shot, const QRect &crop, const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QVERIFY(shot.copy(crop).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

// The pixels inside the lower button's round face, short of its anti-aliased rim.
QList<QPoint> face(const QRect &button)
{
    QList<QPoint> points;
    const QPoint c = button.center();
    const int r = button.width() / 2 - 2;
    for (int y = c.y() - r; y <= c.y() + r; ++y) {
        for (int x = c.x() - r; x <= c.x() + r; ++x) {
            if ((x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()) <= r * r)
                points.append({x, y});
        }
    }
    return points;
}

int differing(const QImage &a, const QImage &b, const QList<QPoint> &points)
{
    return int(
        std::count_if(points.begin(), points.end(), [&](QPoint p) { return a.pixel(p) != b.pixel(p); }));
}

} // namespace

class tst_AppScrollButtonsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void vimsRulerStaysReadableUntilThePointerNearsTheButtons();

private:
    std::unique_ptr<AppRig> m_rig;
};

void tst_AppScrollButtonsEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
}

void tst_AppScrollButtonsEndToEnd::cleanup()
{
    m_rig.reset();
}

void tst_AppScrollButtonsEndToEnd::vimsRulerStaysReadableUntilThePointerNearsTheButtons()
{
    AppProcess &app = m_rig->app;
    QVERIFY(app.launch(m_rig->options(), waitMs) && app.openPanel(waitMs));
    const QString file = m_rig->dir.file(QStringLiteral("short.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("one\ntwo\nthree\n");
    }
    // vim without anyone's start-up files, its ruler on; it says when it has the file open.
    const QString opened = m_rig->dir.file(QStringLiteral("opened"));
    QVERIFY(app.typeUntil(
        QStringLiteral("vim -u NONE -N --cmd 'set ruler' -c \"call writefile(['up'], '%1')\" %2")
            .arg(opened, file),
        [&] { return fileText(opened) == QLatin1String("up"); }));

    // The terminal area ends at the panel's content inset, right and bottom, in either layout.
    const QRect panel = app.panelGeometry();
    const QRectF content = PanelContentLayout::contentArea(panel.size(), TabLayout::topBar);
    const QRect button = ScrollButtons::buttonRect(ScrollButtons::Arrow::down, content.size())
                             .translated(content.topLeft() + panel.topLeft())
                             .toRect();
    const QList<QPoint> buttonFace = face(button);
    const QPoint away = panel.center();
    // In the zone that brings the buttons, left of them, so neither takes a hover look.
    const QPoint edge(button.left() - 12, button.center().y());

    QVERIFY(server->moveTo(away - QPoint(5, 5)));
    QVERIFY(server->moveByXTest(away - QPoint(5, 5), away));
    QTest::qWait(drawnMs + TimingCurve::hoverFadeMs);
    const QImage hidden = screen();
    save(hidden, panel, QStringLiteral("vim-ruler-pointer-away.png"));

    // The ruler is drawn at the bottom-right: the last row holds text beside the button column.
    const QColor background = hidden.pixelColor(content.translated(panel.topLeft()).center().toPoint()
                                                + QPoint(int(content.width() / 4), 0));
    int rulerPixels = 0;
    for (int y = button.top() - 8; y <= button.bottom(); ++y) {
        for (int x = button.left() - 160; x < button.right(); ++x)
            rulerPixels += hidden.pixelColor(x, y) != background;
    }
    QVERIFY2(rulerPixels > 0, "no ruler text at the bottom-right");

    // The pointer nears the edge: the buttons fade in over the text.
    QVERIFY(server->moveByXTest(away, edge));
    QImage shown;
    QTRY_VERIFY_WITH_TIMEOUT(differing(hidden, shown = screen(), buttonFace) > buttonFace.size() / 2,
                             waitMs);
    QTest::qWait(TimingCurve::hoverFadeMs * 2); // the fade's end, for the picture
    shown = screen();
    save(shown, panel, QStringLiteral("vim-ruler-pointer-at-edge.png"));

    // With the pointer away, no pixel of the button's fill was on the text.
    const QColor fill = shown.pixelColor(button.center() - QPoint(8, 0));
    const auto filled = std::count_if(buttonFace.begin(), buttonFace.end(),
                                      [&](QPoint p) { return hidden.pixelColor(p) == fill; });
    QVERIFY2(filled < buttonFace.size() / 20,
             qPrintable(QStringLiteral("%1 of %2 pixels of the button's fill over the ruler")
                            .arg(filled)
                            .arg(buttonFace.size())));

    // And away again: they fade out and the corner shows the text as before.
    QVERIFY(server->moveByXTest(edge, away));
    QTRY_COMPARE_WITH_TIMEOUT(differing(hidden, screen(), buttonFace), 0, waitMs);
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppScrollButtonsEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppScrollButtonsEndToEnd.moc"
