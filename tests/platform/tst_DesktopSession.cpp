// The rule that decides, from the environment alone, how the application meets its session: the
// X11 platform it asks for, why it cannot start, and what it tells the user once.

#include "platform/DesktopSession.h"

#include <QTest>

using namespace wendlark;

class tst_DesktopSession : public QObject {
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("forceX11");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("notice");

        const QString none;
        const QString noXWayland = QStringLiteral(
            "this Wayland session has no XWayland (DISPLAY is not set), and Wendlark needs X11");
        const QString noDisplay = QStringLiteral("no X display to show on (DISPLAY is not set)");

        QTest::newRow("an X11 session") << none << ":0" << none << true << none << false;
        QTest::newRow("a Wayland session with XWayland")
            << "wayland-0" << ":0" << none << true << none << true;
        QTest::newRow("a Wayland session, xcb named by the user")
            << "wayland-0" << ":1" << "xcb" << false << none << true;
        QTest::newRow("xcb with its options, first of a list")
            << "wayland-0" << ":1" << "xcb:nograb;wayland" << false << none << true;
        QTest::newRow("wayland named by the user is theirs")
            << "wayland-0" << ":0" << "wayland" << false << none << false;
        QTest::newRow("a list that tries wayland first")
            << "wayland-0" << ":0" << "wayland;xcb" << false << none << false;
        QTest::newRow("offscreen needs no display")
            << none << none << "offscreen" << false << none << false;
        QTest::newRow("offscreen in a Wayland session without XWayland")
            << "wayland-0" << none << "offscreen" << false << none << false;
        QTest::newRow("a Wayland session without XWayland")
            << "wayland-0" << none << none << false << noXWayland << false;
        QTest::newRow("xcb named without XWayland")
            << "wayland-0" << none << "xcb" << false << noXWayland << false;
        QTest::newRow("no display at all") << none << none << none << false << noDisplay << false;
        QTest::newRow("a blank WAYLAND_DISPLAY is none")
            << "  " << ":0" << none << true << none << false;
        QTest::newRow("a blank DISPLAY is none")
            << "wayland-0" << " " << none << false << noXWayland << false;
    }

    void plan()
    {
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(bool, forceX11);
        QFETCH(QString, error);
        QFETCH(bool, notice);

        const DesktopSession::Plan plan = DesktopSession::plan({waylandDisplay, display, platform});
        QCOMPARE(plan.forceX11, forceX11);
        QCOMPARE(plan.error, error);
        QCOMPARE(plan.notice, notice ? DesktopSession::waylandNotice() : QString());
        QCOMPARE(plan.panelNotice, notice ? DesktopSession::waylandPanelNotice() : QString());
    }

    // Qt's -platform and -display options win over the environment, as they do in Qt.
    void environmentOf_data()
    {
        QTest::addColumn<QString>("platformArgument");
        QTest::addColumn<QString>("displayArgument");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");

        const QString none;
        QTest::newRow("the environment") << none << none << "wayland" << ":5";
        QTest::newRow("-platform") << "xcb" << none << "xcb" << ":5";
        QTest::newRow("-display") << none << ":7" << "wayland" << ":7";
    }

    void environmentOf()
    {
        QFETCH(QString, platformArgument);
        QFETCH(QString, displayArgument);
        QFETCH(QString, platform);
        QFETCH(QString, display);

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":5"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        const DesktopSession::Environment of =
            DesktopSession::Environment::of(environment, platformArgument, displayArgument);
        QCOMPARE(of.waylandDisplay, QStringLiteral("wayland-1"));
        QCOMPARE(of.platform, platform);
        QCOMPARE(of.display, display);
    }
};

QTEST_GUILESS_MAIN(tst_DesktopSession)
#include "tst_DesktopSession.moc"
