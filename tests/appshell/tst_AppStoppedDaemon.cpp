// The real application under a real X server with its real daemon, when the daemon stops reading
// (SIGSTOP, as a debugger or a frozen machine does): a large paste must neither freeze the window
// nor keep the application from quitting, and must arrive whole once the daemon reads again.

#include "DaemonProcess.h"
#include "TestDirs.h"
#include "XServer.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>

using namespace wendlark;

namespace {

constexpr int waitMs = 15000;
// A paste far larger than what the socket and the daemon's side of it hold.
constexpr qsizetype pasteSize = 3 * 1024 * 1024;

test::XServer *server = nullptr;

bool xdotool(const QStringList &arguments)
{
    return server->run(QStringLiteral("xdotool"), arguments).has_value();
}

bool moveTo(QPoint p)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

bool clickAt(QPoint p, int button = 1)
{
    return moveTo(p) && xdotool({QStringLiteral("click"), QString::number(button)});
}

// The window's frame on the screen; empty when it is not viewable.
QRect geometryOf(quint64 window)
{
    const auto output = server->run(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-id"), QString::number(window)});
    const QString info = output ? QString::fromLocal8Bit(*output) : QString();
    if (!info.contains(QLatin1String("IsViewable")))
        return QRect();
    const auto number = [&](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

// Numbered cells, so that a byte out of place or missing shows.
QByteArray pasteText()
{
    QByteArray text;
    text.reserve(pasteSize);
    for (int cell = 0; text.size() < pasteSize; ++cell)
        text += QByteArray::number(cell).rightJustified(7, '0') + ' ';
    text.truncate(pasteSize);
    return text;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_AppStoppedDaemon : public QObject {
    Q_OBJECT

private:
    test::TempDir m_dir;
    QProcess m_app;
    pid_t m_daemon = -1;

    QString socketPath() const { return m_dir.file(QStringLiteral("s.sock")); }

    bool startApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("WENDLARK_REDUCE_MOTION"), QStringLiteral("1"));
        env.insert(QStringLiteral("WENDLARK_SOCKET"), socketPath());
        env.insert(QStringLiteral("WENDLARK_SETTINGS_DIR"), m_dir.file(QStringLiteral("config")));
        env.insert(QStringLiteral("WENDLARK_DAEMON"), QStringLiteral(DAEMON_PATH));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.file(QStringLiteral("xdg")));
        // A shell without the user's start-up files.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        // The tray host is trayer on this display, never a desktop's status notifier on the bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(APP_PATH), {});
        return m_app.waitForStarted(waitMs);
    }

    // The application's windows that are on the screen now.
    QList<std::pair<quint64, QRect>> appWindows() const
    {
        QList<std::pair<quint64, QRect>> windows;
        const auto ids = server->run(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), QString::number(m_app.processId())});
        for (const QByteArray &id : ids.value_or(QByteArray()).split('\n')) {
            const QRect geometry = id.isEmpty() ? QRect() : geometryOf(id.toULongLong());
            if (!geometry.isEmpty())
                windows.append({id.toULongLong(), geometry});
        }
        return windows;
    }

    // The first window of ours whose frame `fits`; empty when none is on the screen.
    QRect findWindow(const std::function<bool(const QRect &)> &fits) const
    {
        for (const auto &[id, geometry] : appWindows()) {
            if (fits(geometry))
                return geometry;
        }
        return QRect();
    }

    static bool isPill(const QRect &g) { return g.width() == 9 || g.height() == 9; }
    static bool isPanel(const QRect &g) { return g.width() >= 450 && g.height() >= 300; }
    static bool isTrayItem(const QRect &g) { return g.width() < 64 && g.height() < 64 && g.top() > 800; }
    static bool isMenu(const QRect &g)
    {
        return g.height() > 40 && g.height() < 200 && g.width() > 100 && g.width() < 450;
    }

    // Opens the panel from its pill; the pointer rests inside it, so it stays open.
    bool openPanel()
    {
        QRect pill;
        if (!QTest::qWaitFor([&] { return !(pill = findWindow(isPill)).isEmpty(); }, waitMs)
            || !clickAt(pill.center()))
            return false;
        QRect panel;
        return QTest::qWaitFor([&] { return !(panel = findWindow(isPanel)).isEmpty(); }, waitMs)
            && moveTo(panel.center());
    }

    // Types `command` and Return until `done` exists: keys typed before the tab's shell is
    // attached are dropped, so the first attempt may find nobody listening.
    bool typeUntil(const QString &command, const QString &done)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (!xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), command})
                || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
                return false;
            if (QTest::qWaitFor([&] { return QFile::exists(done); }, 2500))
                return true;
        }
        return false;
    }

    // The daemon that the application started: the peer of a connection to its socket.
    pid_t daemonPid() const
    {
        test::DaemonConnection connection;
        if (!connection.connect(socketPath()))
            return -1;
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(connection.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
            return -1;
        return credentials.pid;
    }

    // The paste shortcut into the terminal, with the text on the clipboard, which this process
    // serves while the test waits.
    bool paste(const QByteArray &text)
    {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+v")});
    }

    // The main thread runs: a click on the tray item opens its menu, and Escape closes it.
    bool trayMenuOpensAndCloses()
    {
        const QRect item = findWindow(isTrayItem);
        if (item.isEmpty() || !clickAt(item.center(), 3))
            return false;
        if (!QTest::qWaitFor([&] { return !findWindow(isMenu).isEmpty(); }, waitMs))
            return false;
        return xdotool({QStringLiteral("key"), QStringLiteral("Escape")})
            && QTest::qWaitFor([&] { return findWindow(isMenu).isEmpty(); }, waitMs);
    }

private slots:
    void pasteIntoAStoppedDaemonLeavesTheAppAnswering()
    {
        QVERIFY(moveTo(QPoint(900, 600)));
        QVERIFY(startApp());
        QVERIFY(test::waitForSocket(socketPath(), waitMs));
        m_daemon = daemonPid();
        QVERIFY(m_daemon > 0);
        QVERIFY(openPanel());

        // The shell reads exactly the paste into a file: raw, so the terminal's line editing
        // changes nothing, and without bracketed paste, so nothing is added around it.
        QVERIFY(typeUntil(QStringLiteral("bind 'set enable-bracketed-paste off'; echo > ") + m_dir.file("ready"),
                          m_dir.file("ready")));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                         QStringLiteral("stty raw -echo; touch %1; head -c %2 > %3; stty sane; touch %4")
                             .arg(m_dir.file("armed")).arg(pasteSize)
                             .arg(m_dir.file("pasted"), m_dir.file("done"))}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.file("armed")), waitMs);

        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        const QByteArray text = pasteText();
        QVERIFY(paste(text));
        QVERIFY(trayMenuOpensAndCloses());
        QCOMPARE(m_app.state(), QProcess::Running);

        // Once the daemon reads again, the paste arrives whole and in order.
        QCOMPARE(::kill(m_daemon, SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.file("done")), waitMs);
        QVERIFY(contents(m_dir.file("pasted")) == text);

        // Stopped again with a paste waiting: SIGTERM quits at once, as it always does.
        QVERIFY(openPanel());
        QVERIFY(typeUntil(QStringLiteral("echo > ") + m_dir.file("focused"), m_dir.file("focused")));
        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        QVERIFY(paste(text));
        QVERIFY(trayMenuOpensAndCloses());
        m_app.terminate();
        QVERIFY(m_app.waitForFinished(waitMs));
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app.exitCode(), 0);
    }

    void cleanup()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(waitMs);
        }
        // The daemon outlives the application: ended here, by its pid, stopped or not.
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGCONT);
            ::kill(m_daemon, SIGTERM);
            QVERIFY(test::waitForSocket(socketPath(), waitMs, false));
            m_daemon = -1;
        }
    }
};

int main(int argc, char **argv)
{
    test::XServer x;
    if (!x.start({.windowManager = true, .trayHost = true})) {
        std::fprintf(stderr, "No X server for the test: %s\n", qPrintable(x.errorString()));
        return 1;
    }
    x.useInThisProcess();
    server = &x;
    QGuiApplication app(argc, argv);
    tst_AppStoppedDaemon test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppStoppedDaemon.moc"
