// The application delegate in this process (offscreen) with the relay on, its real daemon, and the
// stand-in tunnel tool set to ignore the request to end: switching the relay off from the
// settings leaves the application answering while the tool has its time to end, and no tool is
// left afterwards, whether the application runs on or quits meanwhile.

#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "models/SettingsKeys.h"
#include "OwnLaunch.h"
#include "relay/CloudflaredManager.h"
#include "settings/SettingsPopoverView.h"
#include "shell/AppDelegate.h"
#include "shell/WendlarkPanel.h"
#include "state/LarkState.h"
#include "state/PanelStore.h"
#include "TestDirs.h"
#include "TestWaits.h"
#include "views/controls/LarkPopoverWindow.h"
#include "views/controls/LarkToggle.h"
#include "views/frame/LaunchSplashView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
const char *const toolVariables[] = {"CLOUDFLARED_PATH", "FAKE_TUNNEL_RECORD",
                                     "FAKE_TUNNEL_IGNORE_TERM"};

// Still there and not a zombie that waits to be reaped.
bool processRuns(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    const QList<QByteArray> stat =
        fileText(QStringLiteral("/proc/%1/stat").arg(pid)).toUtf8().split(' ');
    return stat.size() > 2 && stat.at(2) != "Z";
}

// Counts the paints of a widget that come while a process still runs.
class PaintsWhileRunning : public QObject {
public:
    PaintsWhileRunning(QWidget *widget, qint64 pid) : m_pid(pid) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && processRuns(m_pid))
            ++count;
        return false;
    }

private:
    qint64 m_pid;
};

} // namespace

class tst_AppRelaySwitchOff : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void switchingOffLeavesTheAppAnsweringWhileTheToolEnds_data();
    void switchingOffLeavesTheAppAnsweringWhileTheToolEnds();

private:
    // The settings popover that is open now, if any.
    static LarkPopoverWindow *openPopover();

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<AppDelegate> m_delegate;
};

void tst_AppRelaySwitchOff::init()
{
    m_dir = std::make_unique<TempDir>();
    QVERIFY(m_dir->isValid());
    qputenv("HOME", m_dir->path().toLocal8Bit());
    qputenv("SHELL", "/bin/sh");
    qputenv("ENV", "");
    qputenv("CLOUDFLARED_PATH", FAKE_TUNNEL_TOOL);
    qputenv("FAKE_TUNNEL_RECORD", QFile::encodeName(m_dir->file(QStringLiteral("tool-record"))));
    qputenv("FAKE_TUNNEL_IGNORE_TERM", "1");
    const QString socket = m_dir->file(QStringLiteral("d.sock"));
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(socket, m_dir->file(QStringLiteral("d.log"))));
    const LaunchOverrides overrides = ownLaunch(*m_dir, socket);
    {
        // Switched on at an earlier run: the relay and its tool start with the application.
        QSettings stored(overrides.settingsFile(), QSettings::IniFormat);
        stored.setValue(QString(SettingsKeys::relayEnabled), true);
    }
    m_delegate = std::make_unique<AppDelegate>(overrides);
    m_delegate->applicationDidFinishLaunching();
}

void tst_AppRelaySwitchOff::cleanup()
{
    // A splash still playing is a window of its own, which the delegate does not own.
    if (m_delegate && m_delegate->splash())
        m_delegate->splash()->close();
    m_delegate.reset();
    m_daemon.reset();
    m_dir.reset();
    for (const char *name : toolVariables)
        qunsetenv(name);
}

LarkPopoverWindow *tst_AppRelaySwitchOff::openPopover()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *popover = qobject_cast<LarkPopoverWindow *>(widget);
        if (popover && popover->isVisible()
            && popover->findChild<LarkToggle *>(QStringLiteral("relaySwitch")))
            return popover;
    }
    return nullptr;
}

void tst_AppRelaySwitchOff::switchingOffLeavesTheAppAnsweringWhileTheToolEnds_data()
{
    QTest::addColumn<bool>("quitWhileTheToolEnds");
    QTest::newRow("the application runs on") << false;
    QTest::newRow("the application quits meanwhile") << true;
}

void tst_AppRelaySwitchOff::switchingOffLeavesTheAppAnsweringWhileTheToolEnds()
{
    QFETCH(bool, quitWhileTheToolEnds);
    static const QRegularExpression launched(QStringLiteral("^start\t(\\d+)\t"),
                                             QRegularExpression::MultilineOption);
    QRegularExpressionMatch launch;
    QTRY_VERIFY_WITH_TIMEOUT(
        (launch = launched.match(fileText(m_dir->file(QStringLiteral("tool-record"))))).hasMatch(),
        waitMs);
    const qint64 tool = launch.captured(1).toLongLong();

    // The panel pinned open from the tray menu, and its settings opened as the gear opens them.
    for (QAction *action : m_delegate->statusMenu()->actions()) {
        if (action->text() == QStringLiteral("Pin/Unpin Wendlark"))
            action->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        m_delegate->panel()->isVisible() && m_delegate->state()->panel().isExpanded(), waitMs);
    m_delegate->state()->panel().setShowSettings(true);
    QTRY_VERIFY_WITH_TIMEOUT(openPopover(), waitMs);
    LarkPopoverWindow *popover = openPopover();
    auto *relaySwitch = popover->findChild<LarkToggle *>(QStringLiteral("relaySwitch"));
    QVERIFY(relaySwitch->isOn());
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    // The relay's card lies below the popover's height limit: the user scrolls down to it, and
    // only a switch in sight is painted.
    popover->findChild<SettingsPopoverView *>()->scrollArea()->ensureWidgetVisible(relaySwitch);

    PaintsWhileRunning paints(relaySwitch, tool);
    QTest::mouseClick(relaySwitch, Qt::LeftButton);
    QVERIFY(!m_delegate->state()->phoneAccess().relayEnabled());
    // The switch slides off frame by frame, on the animation's timer, while the tool still runs.
    QTRY_VERIFY_WITH_TIMEOUT(paints.count > 0 || !processRuns(tool), waitMs);
    QVERIFY2(paints.count > 0, "no repaint came while the tool was still running");
    QTest::keyClick(popover, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!openPopover(), waitMs);
    QVERIFY2(processRuns(tool), "the popover closed only once the tool had ended");

    if (quitWhileTheToolEnds) {
        // Quitting waits for the tool briefly: it is gone once the application has ended.
        m_delegate->applicationWillTerminate();
        m_delegate.reset();
        QVERIFY(!processRuns(tool));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(tool), int(CloudflaredManager::stopWait.count()) + waitMs);
    }
    // Ignored, the request left no record; the kill ended it.
    QVERIFY(
        !fileText(m_dir->file(QStringLiteral("tool-record"))).contains(QStringLiteral("terminated")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    tst_AppRelaySwitchOff test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppRelaySwitchOff.moc"
