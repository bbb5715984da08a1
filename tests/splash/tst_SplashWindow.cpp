// The splash as a window on a real X server (Xvfb) where no compositor runs: around its rounded
// canvas the desktop shows, as before the splash, and no black frame.

#include "platform/DesktopLook.h"
#include "views/frame/LaunchSplashView.h"
#include "XServer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace wendlark;

namespace {

test::XServer *server = nullptr;

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// A desktop that is neither black nor plain, so that a black frame or a wrong pixel shows: a
// light checkerboard of 8-pixel squares.
QColor desktopColour(QPoint at)
{
    return (at.x() / 8 + at.y() / 8) % 2 ? QColor(0xd8e4f0) : QColor(0x9fb4c8);
}

class Desktop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 8) {
            for (int x = 0; x < width(); x += 8)
                p.fillRect(x, y, 8, 8, desktopColour(QPoint(x, y)));
        }
    }
};

} // namespace

class tst_SplashWindow : public QObject {
    Q_OBJECT

private slots:
    void withoutACompositorTheDesktopShowsAroundTheCanvas()
    {
        QVERIFY2(!DesktopLook::compositorRunning(), "Xvfb alone runs no compositor");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        Desktop desktop;
        desktop.setWindowFlags(Qt::FramelessWindowHint);
        desktop.setGeometry(screen);
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        const QPoint centre = screen.center();
        QTRY_COMPARE(QColor(grabScreen().pixel(centre)), desktopColour(centre));
        const QImage before = grabScreen();

        // Everything shown at once, on a clock that stands still.
        LaunchSplashView::Options options;
        options.reduceMotion = true;
        options.clock = [] { return qint64(0); };
        LaunchSplashView splash(options);
        splash.present(screen);
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        const QRect frame = splash.geometry();
        QCOMPARE(frame.size(), LaunchSplashView::panelSize());
        QTRY_VERIFY(grabScreen().pixel(centre) != before.pixel(centre));
        const QImage during = grabScreen();

        // Pixels clear of the canvas's rounded edge by more than one pixel: outside it the desktop
        // as it was, inside it the splash.
        const QRectF canvas(frame.topLeft()
                                + QPointF(LaunchSplashView::outerPad, LaunchSplashView::outerPad),
                            QSizeF(LaunchSplashView::contentWidth, LaunchSplashView::contentHeight));
        const qreal r = LaunchSplashView::canvasRadius;
        const qreal margin = 1.5;
        QPainterPath grown;
        grown.addRoundedRect(canvas.adjusted(-margin, -margin, margin, margin), r + margin, r + margin);
        QPainterPath shrunk;
        shrunk.addRoundedRect(canvas.adjusted(margin, margin, -margin, -margin), r - margin, r - margin);
        int outside = 0;
        int changedOutside = 0;
        int inside = 0;
        int changedInside = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QPointF at(x + 0.5, y + 0.5);
                const bool changed = during.pixel(x, y) != before.pixel(x, y);
                if (!grown.contains(at)) {
                    ++outside;
                    changedOutside += changed;
                } else if (shrunk.contains(at)) {
                    ++inside;
                    changedInside += changed;
                }
            }
        }

        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        const QRect around = frame.adjusted(-10, -10, 10, 10);
        QVERIFY(QPixmap::fromImage(during.copy(around))
                    .save(QStringLiteral(ARTIFACTS_DIR "/splash-without-compositor.png")));
        const QImage corner = during.copy(QRect(frame.topLeft(), QSize(48, 48)));
        QVERIFY(QPixmap::fromImage(corner.scaled(corner.size() * 6))
                    .save(QStringLiteral(ARTIFACTS_DIR "/splash-without-compositor-corner.png")));

        // The margin all around, less the edge's ring.
        const int marginArea = LaunchSplashView::panelSize().width()
                                 * LaunchSplashView::panelSize().height()
                             - LaunchSplashView::contentWidth * LaunchSplashView::contentHeight;
        QVERIFY(outside > marginArea * 9 / 10);
        QCOMPARE(changedOutside, 0);
        // The splash's own pixels: the canvas is dark where the desktop is light.
        QVERIFY2(changedInside > inside * 99 / 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(changedInside).arg(inside)));
    }
};

int main(int argc, char **argv)
{
    return test::runTestOnXServer<QApplication, tst_SplashWindow>(argc, argv, {}, server);
}

#include "tst_SplashWindow.moc"
