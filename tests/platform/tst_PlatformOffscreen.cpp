// Where there is no X11 display (here the offscreen platform; Wayland without XWayland alike),
// every facility of the X11 layer does nothing but log once.

#include "geometry/ScreenCoordinates.h"
#include "platform/GlobalHotKey.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/GlobalMouseMonitor.h"
#include "platform/KeyboardHandback.h"
#include "platform/QtScreens.h"
#include "platform/X11Keysym.h"
#include "platform/X11Window.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace wendlark;

namespace {

QMap<QString, int> warnings;
QtMessageHandler previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && context.category)
        ++warnings[QString::fromLatin1(context.category)];
    previousHandler(type, context, message);
}

} // namespace

class tst_PlatformOffscreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        previousHandler = qInstallMessageHandler(countWarnings);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void eachFacilityLogsOnceAndDoesNothing()
    {
        QWindow window;
        window.create();
        for (int round = 0; round < 2; ++round) {
            GlobalHotKey hotKey;
            QVERIFY(!hotKey.isActive());

            GlobalKeyMonitor monitor;
            monitor.setEnabled(true);
            QVERIFY(!monitor.isEnabled());

            GlobalMouseMonitor mouseMonitor;
            QSignalSpy moves(&mouseMonitor, &GlobalMouseMonitor::pointerMoved);
            mouseMonitor.setEnabled(true);
            QVERIFY(!mouseMonitor.isEnabled());

            QVERIFY(!X11Window::isAvailable());
            X11Window::setSticky(&window, true);
            X11Window::setKeepAbove(&window, true);
            X11Window::setSkipTaskbar(&window, true);
            X11Window::setTransparentForInput(&window, true);
            X11Window::setAcceptsFocus(&window, false);
            X11Window::activate(&window);
            QCOMPARE(X11Window::activeWindow(), quint64(0));
            QVERIFY(!X11Window::isOwnWindow(window.winId()));
            QVERIFY(!X11Window::anotherApplicationHasKeyboard());

            KeyboardHandback handback;
            handback.takeKeyboard(&window);
            handback.handBack();
            QVERIFY(moves.isEmpty());
        }
        QCOMPARE(warnings.value(QStringLiteral("com.wendlark.GlobalHotKey")), 1);
        QCOMPARE(warnings.value(QStringLiteral("com.wendlark.GlobalKeyMonitor")), 1);
        QCOMPARE(warnings.value(QStringLiteral("com.wendlark.GlobalMouseMonitor")), 1);
        QCOMPARE(warnings.value(QStringLiteral("com.wendlark.X11Window")), 1);
    }

    // Where the moves come from our own windows (native Wayland), only the watched window's count:
    // another window of ours (the launch splash) is placed where the compositor pins it, and its
    // positions are not the pointer's against the pill. The watched window's move after the
    // others is the marker: each event is filtered as it is sent.
    void ownWindowsCountOnlyTheWatchedWindow()
    {
        QWindow pill, splash;
        pill.setGeometry(200, 0, 100, 20);
        splash.setGeometry(0, 0, 400, 300);
        pill.show();
        splash.show();
        GlobalMouseMonitor monitor(GlobalMouseMonitor::Source::ownWindows);
        QSignalSpy moves(&monitor, &GlobalMouseMonitor::pointerMoved);
        monitor.watchWindow(&pill);
        monitor.setEnabled(true);
        QCOMPARE(monitor.source(), GlobalMouseMonitor::Source::ownWindows);

        const QPointF overSplash(210, 10);
        QEnterEvent enter(overSplash, overSplash, overSplash);
        QCoreApplication::sendEvent(&splash, &enter);
        QMouseEvent move(QEvent::MouseMove, overSplash, overSplash, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&splash, &move);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&splash, &leave);

        const QPointF overPill(250, 10);
        QMouseEvent marker(QEvent::MouseMove, QPointF(50, 10), overPill, Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(&pill, &marker);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().first().toPointF(),
                 ScreenCoordinates::pointerFromQt(overPill, QtScreens::primaryGeometry()));
    }

    // The keysym rules the real keyboard in the X11 test does not reach.
    void keysymsAsQtKeys_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("key");

        QTest::newRow("lower-case letter") << quint32(0x0071) << int(Qt::Key_Q);
        QTest::newRow("Latin-1 letter") << quint32(0x00e9) << int(Qt::Key_Eacute);
        QTest::newRow("Unicode keysym") << quint32(0x01000444) << int(0x0424); // Cyrillic ef
        QTest::newRow("keypad digit") << quint32(0xffb7) << int(Qt::Key_7);
        QTest::newRow("dead grave") << quint32(0xfe50) << int(Qt::Key_Dead_Grave);
        QTest::newRow("no Qt key") << quint32(0x1008ff13) << 0; // a media key
    }

    void keysymsAsQtKeys()
    {
        QFETCH(quint32, keysym);
        QFETCH(int, key);
        QCOMPARE(X11Keysym::qtKey(keysym), key);
    }
};

QTEST_MAIN(tst_PlatformOffscreen)
#include "tst_PlatformOffscreen.moc"
