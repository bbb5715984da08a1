// The real application under a weston with XWayland and no layer-shell (its X11 backend nested in
// the test's Xvfb), beside a native Wayland window that has the keyboard: the start-up notice says
// that the panel cannot take the keyboard there and names a tray only where a StatusNotifier host
// shows one; `wendlark --toggle` opens the panel, and what is typed then reaches the native window
// as the notice says, never the panel's shell. Keys and clicks come from xdotool on the Xvfb,
// which weston reads as its seat's keyboard and pointer.

#include "LayerShellApp.h"
#include "OwnProcess.h"
#include "PeerWindow.h"
#include "TestDirs.h"
#include "WestonSession.h"
#include "XServer.h"

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

XServer *server = nullptr;

// What a desktop's StatusNotifier watcher answers about its hosts.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(bool hostRegistered) : m_hostRegistered(hostRegistered) {}
    bool isStatusNotifierHostRegistered() const { return m_hostRegistered; }
    int protocolVersion() const { return 0; }

private:
    bool m_hostRegistered;
};

// The native window's colour (Qt::darkCyan).
const QColor peerColour(0, 128, 128);
// The notice's line in the application's log.
const QString noticePrefix = u"com.wendlark.DesktopSession: "_s;
// What the notice says where the panel cannot take the keyboard.
const QString noKeyboard = u"does not give the panel the keyboard"_s;
// Weston's own top bar and a margin.
constexpr int topBar = 40;
// The pill's window is a few pixels wide, the panel's hundreds.
constexpr int pillWidthAtMost = 50;
constexpr int panelWidthAtLeast = 300;
// How long a key takes at most to reach a window that has the keyboard, before the click that
// gives it the keyboard is made again.
constexpr int keyWaitMs = 2000;

QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// A point of weston's output, below its top bar, that shows `colour`; none where it does not show.
std::optional<QPoint> pointOf(const QImage &shot, const QColor &colour)
{
    constexpr int step = 16;
    for (int y = topBar; y < WestonSession::outputHeight; y += step) {
        for (int x = 0; x < WestonSession::outputWidth; x += step) {
            if (shot.pixelColor(x, y) == colour)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

} // namespace

class tst_WestonSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"weston"_s).isEmpty())
            QSKIP("weston is not installed");
        QVERIFY(m_dir.isValid());
        m_home = m_dir.file(u"home"_s);
        QVERIFY(QDir().mkpath(m_home));
        QVERIFY(::chmod(QFile::encodeName(m_home).constData(), 0700) == 0);
        QVERIFY2(m_weston.start(*server), qPrintable(m_weston.errorString()));
        // A bus of the test's own, with no service folders: nothing but the stand-in answers.
        QFile config(m_dir.file(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(m_dir.path())
                     + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_bus.start(u"dbus-daemon"_s,
                    {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(m_bus.waitForStarted(waitMs) && m_bus.waitForReadyRead(waitMs));
        m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
        QVERIFY(!m_busAddress.isEmpty());
        // The daemon is the test's, so the test ends it: one the application started would
        // outlive it.
        m_daemon.start(QStringLiteral(DAEMON_PATH), {u"-socket"_s, socketPath()});
        QVERIFY(m_daemon.waitForStarted(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), waitMs);
        // The native window: weston gives it the keyboard as it maps it.
        qputenv("WAYLAND_DISPLAY", m_weston.waylandDisplay().toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH),
                             QRect(0, 0, WestonSession::outputWidth / 2, WestonSession::outputHeight),
                             waitMs));
        // Keys reach weston through its window on the Xvfb, which takes them under the pointer.
        QVERIFY(
            server->moveTo(QPoint(WestonSession::outputWidth - 20, WestonSession::outputHeight - 20)));
    }

    void cleanupTestCase()
    {
        endApp();
        m_peer.stop();
        endProcess(m_daemon);
        endProcess(m_bus);
        m_weston.stop();
    }

    // Weston's window manager leaves the panel without the keyboard, and weston shows no tray of
    // its own: the notice says so, and sends the user to the tray only when a StatusNotifier host
    // is registered. A watcher with no host is no tray, nor is a bus without a watcher.
    void theNoticeSaysThePanelCannotTakeTheKeyboardAndNamesOnlyAShownTray_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<bool>("host");
        QTest::newRow("no session bus") << false << false << false;
        QTest::newRow("a bus without a watcher") << true << false << false;
        QTest::newRow("a watcher without a host") << true << true << false;
        QTest::newRow("a watcher with a host") << true << true << true;
    }

    void theNoticeSaysThePanelCannotTakeTheKeyboardAndNamesOnlyAShownTray()
    {
        QFETCH(bool, bus);
        QFETCH(bool, watcher);
        QFETCH(bool, host);
        const QString connectionName = u"watcher "_s + QLatin1String(QTest::currentDataTag());
        StatusNotifierWatcher standIn(host);
        QString notice;
        {
            QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, connectionName);
            QVERIFY(connection.isConnected());
            if (watcher) {
                QVERIFY(connection.registerObject(u"/StatusNotifierWatcher"_s, &standIn,
                                                  QDBusConnection::ExportAllProperties));
                QVERIFY(connection.registerService(u"org.kde.StatusNotifierWatcher"_s));
            }
            notice = startAppAndReadNotice(bus);
            endApp();
        }
        // Closed, it takes the watcher's name with it.
        QDBusConnection::disconnectFromBus(connectionName);

        QVERIFY2(notice.contains(noKeyboard), qPrintable(notice));
        QVERIFY(notice.contains(u"XWayland"_s));
        QVERIFY(notice.contains(u"`wendlark --toggle`"_s));
        QVERIFY(!notice.contains(u"typing work"_s));
        QVERIFY(notice.contains(u"a global hot key do not work"_s));
        QCOMPARE(notice.contains(u"tray item"_s), host);
        QCOMPARE(notice.contains(u"shows no tray"_s), !host);
    }

    // The panel opens on `wendlark --toggle` (its window grows to the panel's size), but the keys
    // typed then reach the native window that had them, every one, as the notice says: the shell
    // never runs the line. The next `--toggle` closes it.
    void typingReachesTheWindowThatHasTheKeyboardAsTheNoticeSays()
    {
        const QString notice = startAppAndReadNotice(false);
        QVERIFY2(notice.contains(noKeyboard), qPrintable(notice));
        // The launch splash (a window weston activates) has gone: only the pill shows.
        QVERIFY2(QTest::qWaitFor([&] { return onlyShown(WindowSize::pill); }, waitMs),
                 qPrintable(shownText()));
        // The native window has the keyboard, given by a click as a user gives it: a key reaches
        // it (the click is made again until one does).
        int returns = 0;
        QVERIFY2(QTest::qWaitFor([&] { return clickPeerAndPressReturn(returns); }, waitMs),
                 "no key reached the native window after a click into it");
        ++returns;

        QVERIFY(toggle());
        QVERIFY2(QTest::qWaitFor([&] { return onlyShown(WindowSize::panel); }, waitMs),
                 qPrintable(shownText()));
        screenshot().save(artifactPath(u"weston-panel-open.png"_s));

        // The Return that ends the line is the marker: it reaches the native window after every
        // key typed before it, and every one of them did (Shift comes on top for some).
        const QString typed = u"echo into-panel > "_s + m_home + u"/typed"_s;
        const int keys = m_peer.keyCount();
        QVERIFY(server->type(typed));
        QVERIFY(server->key(u"Return"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(PeerWindow::keyLine(Qt::Key_Return)), returns + 1,
                                  waitMs);
        QVERIFY(m_peer.keyCount() - keys >= typed.size() + 1);
        QVERIFY(!QFile::exists(m_home + u"/typed"_s));

        QVERIFY(toggle());
        QVERIFY2(QTest::qWaitFor([&] { return onlyShown(WindowSize::pill); }, waitMs),
                 qPrintable(shownText()));
        endApp();
    }

private:
    QString socketPath() const { return m_home + u"/d.sock"_s; }

    QProcessEnvironment appEnvironment(bool bus) const
    {
        QProcessEnvironment env = LayerShellApp::environment(
            m_weston.clientEnvironment(QProcessEnvironment::systemEnvironment()), m_home, m_home,
            socketPath());
        // Without a bus of its own, one that nobody serves: never one the user runs.
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                   bus ? m_busAddress : u"unix:path="_s + m_dir.file(u"no-bus"_s));
        return env;
    }

    // Starts the application and returns its start-up notice, once it has logged it.
    QString startAppAndReadNotice(bool bus)
    {
        m_appBus = bus;
        const QString log = m_dir.file(u"app.log"_s);
        QFile::remove(log);
        if (!LayerShellApp::start(m_app, {QStringLiteral(APP_PATH)}, appEnvironment(bus), log))
            return QString();
        QString notice;
        // No notice within the wait is the empty one, which every check of it fails.
        (void)QTest::qWaitFor(
            [&] {
            const QStringList lines = fileText(log).split(u'\n');
            for (const QString &line : lines) {
                if (line.startsWith(noticePrefix))
                    notice = line.mid(noticePrefix.size());
            }
            return !notice.isEmpty();
            },
            waitMs);
        return notice;
    }

    void endApp()
    {
        endProcess(m_app);
        // Kept for a failure's reader.
        QFile::remove(artifactPath(u"weston-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(u"weston-app.log"_s));
    }

    // The sizes of the application's windows that XWayland shows (the pill or the panel, and the
    // launch splash while it shows).
    QList<QSize> shownWindows() const
    {
        QList<QSize> sizes;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_weston.xwaylandDisplay());
        QProcess search;
        search.setProcessEnvironment(env);
        search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Wendlark$"_s});
        if (!search.waitForFinished(waitMs))
            return sizes;
        const QList<QByteArray> windows = search.readAllStandardOutput().split('\n');
        for (const QByteArray &window : windows) {
            if (window.trimmed().isEmpty())
                continue;
            QProcess geometry;
            geometry.setProcessEnvironment(env);
            geometry.start(u"xdotool"_s,
                           {u"getwindowgeometry"_s, QString::fromLatin1(window.trimmed())});
            if (!geometry.waitForFinished(waitMs))
                continue;
            static const QRegularExpression size(u"Geometry: (\\d+)x(\\d+)"_s);
            const QRegularExpressionMatch match = size.match(
                QString::fromLatin1(geometry.readAllStandardOutput()));
            if (match.hasMatch())
                sizes.append(QSize(match.captured(1).toInt(), match.captured(2).toInt()));
        }
        return sizes;
    }

    enum class WindowSize { pill, panel };

    // Whether one window of the application shows, of that size.
    bool onlyShown(WindowSize size) const
    {
        const QList<QSize> shown = shownWindows();
        if (shown.size() != 1)
            return false;
        return size == WindowSize::pill ? shown.first().width() < pillWidthAtMost
                                        : shown.first().width() >= panelWidthAtLeast;
    }

    // Clicks the native window and presses Return: whether the key reached it. `returns` is how
    // many had before.
    bool clickPeerAndPressReturn(int &returns)
    {
        const std::optional<QPoint> peer = pointOf(screenshot(), peerColour);
        returns = m_peer.count(PeerWindow::keyLine(Qt::Key_Return));
        if (!peer || !server->clickAt(*peer) || !server->key(u"Return"_s))
            return false;
        return QTest::qWaitFor(
            [&] { return m_peer.count(PeerWindow::keyLine(Qt::Key_Return)) > returns; }, keyWaitMs);
    }

    // For a failure's reader.
    QString shownText() const
    {
        QStringList sizes;
        for (const QSize &size : shownWindows())
            sizes.append(u"%1x%2"_s.arg(size.width()).arg(size.height()));
        return u"shown: "_s + sizes.join(u", "_s);
    }

    bool toggle()
    {
        return LayerShellApp::run({QStringLiteral(APP_PATH), u"--toggle"_s}, appEnvironment(m_appBus));
    }

    TempDir m_dir;
    QString m_home;
    QString m_busAddress;
    bool m_appBus = false;
    WestonSession m_weston;
    QProcess m_bus;
    QProcess m_daemon;
    QProcess m_app;
    PeerWindow m_peer;
};

int main(int argc, char **argv)
{
    return runTestOnXServer<QGuiApplication, tst_WestonSession>(argc, argv, {}, server);
}

#include "tst_WestonSession.moc"
