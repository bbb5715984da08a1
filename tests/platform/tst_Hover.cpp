// The hover strip against a real X server: the application's delegate in this process under Xvfb
// with openbox, the real daemon on a socket of the test's own, and the pointer moved by xdotool in
// the two ways X knows: motion of the XTest device, and a warp (xdotool's mousemove), which no
// device reports.

#include "DaemonProcess.h"
#include "shell/AppDelegate.h"
#include "shell/PanelController.h"
#include "shell/WendlarkPanel.h"
#include "state/LarkState.h"
#include "OwnLaunch.h"
#include "TestDirs.h"
#include "views/frame/LaunchSplashView.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <memory>

using namespace wendlark;

namespace {

using wendlark::test::waitMs;

test::XServer *server = nullptr;

} // namespace

class tst_Hover : public QObject {
    Q_OBJECT

private:
    test::TempDir m_dir;
    test::DaemonProcess m_daemon;
    std::unique_ptr<AppDelegate> m_delegate;

    LarkState *state() const { return m_delegate->state(); }
    WendlarkPanel *panel() const { return m_delegate->panel(); }

    bool isCollapsedPill() const
    {
        return !state()->panel().isExpanded()
            && state()->panel().transitionPhase() == TransitionPhase::collapsed
            && panel()->frameGeometry().size() == QSize(9, 128);
    }

private slots:
    void initTestCase()
    {
        // As in the application: the splash closing is not the end of it.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        qputenv("WENDLARK_REDUCE_MOTION", "1");
        qputenv("SHELL", "/bin/sh");
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("ENV", "");
        QVERIFY(server->moveTo(QPoint(720, 450)));
        const QString socket = m_dir.file(QStringLiteral("d.sock"));
        QVERIFY(m_daemon.start(socket, m_dir.file(QStringLiteral("d.log"))));
        LaunchOverrides overrides = test::ownLaunch(m_dir, socket);
        m_delegate = std::make_unique<AppDelegate>(overrides);
        m_delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->splash() && panel()->isVisible(), waitMs);
        QVERIFY(QTest::qWaitForWindowExposed(panel(), waitMs));
    }

    void moveIntoTheStripExpands_data()
    {
        QTest::addColumn<bool>("byXTest");
        QTest::addColumn<int>("x");

        // The pill is 9 wide at the left edge; the strip reaches 20 into the screen.
        QTest::newRow("XTest onto the pill") << true << 4;
        QTest::newRow("XTest beside the pill") << true << 15;
        QTest::newRow("warp onto the pill") << false << 4;
        QTest::newRow("warp beside the pill") << false << 15;
    }

    void moveIntoTheStripExpands()
    {
        QFETCH(bool, byXTest);
        QFETCH(int, x);

        if (state()->panel().isExpanded())
            m_delegate->togglePanel();
        QTRY_VERIFY_WITH_TIMEOUT(isCollapsedPill(), waitMs);
        const QRect pill = panel()->frameGeometry();
        // Beside the strip, then into it.
        const QPoint start(40, pill.center().y());
        const QPoint target(x, pill.center().y());
        QVERIFY(server->moveTo(start));
        QVERIFY(byXTest ? server->moveByXTest(start, target) : server->moveTo(target));

        QTRY_VERIFY_WITH_TIMEOUT(state()->panel().isExpanded(), waitMs);
        QCOMPARE(panel()->frame().size, state()->panel().expandedSize());
        // Opened where it holds the pointer.
        QTRY_VERIFY_WITH_TIMEOUT(panel()->frameGeometry().contains(target), waitMs);
    }

    void cleanupTestCase()
    {
        m_delegate.reset();
        m_daemon.stop();
    }
};

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_Hover>(argc, argv, {.windowManager = true},
                                                                     server);
}

#include "tst_Hover.moc"
