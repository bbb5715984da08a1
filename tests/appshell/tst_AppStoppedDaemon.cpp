// The real application under a real X server with its real daemon, when the daemon stops reading
// (SIGSTOP, as a debugger or a frozen machine does): a large paste must neither freeze the window
// nor keep the application from quitting, and must arrive whole once the daemon reads again;
// stored tabs wait for a daemon stopped before the start, the panel does not.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "models/SettingsKeys.h"
#include "state/SessionSnapshot.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <memory>

#include <csignal>
#include <cstdio>

using namespace wendlark;

namespace {

using wendlark::test::waitMs;
// A paste far larger than what the socket and the daemon's side of it hold.
constexpr qsizetype pasteSize = 3 * 1024 * 1024;

test::XServer *server = nullptr;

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

QImage shotOf(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).copy(area).toImage();
}

// The area once it has stopped changing: what the application drew last, with no animation left.
QImage settledShotOf(const QRect &area)
{
    QImage previous = shotOf(area);
    for (QDeadlineTimer deadline(waitMs); !deadline.hasExpired();) {
        QTest::qWait(100);
        QImage next = shotOf(area);
        if (next == previous)
            break;
        previous = std::move(next);
    }
    return previous;
}

// Stopped by a signal, as ps shows it ("T").
bool isStopped(pid_t pid)
{
    const QList<QByteArray> stat = contents(QStringLiteral("/proc/%1/stat").arg(pid)).split(' ');
    return stat.size() > 2 && stat.at(2) == "T";
}

} // namespace

class tst_AppStoppedDaemon : public QObject {
    Q_OBJECT

private:
    test::TempDir m_dir;
    test::AppProcess m_app{*server};
    pid_t m_daemon = -1;
    // A daemon of the test's own, for a test that stops it before the application starts.
    std::unique_ptr<test::DaemonProcess> m_ownDaemon;

    QString socketPath() const { return m_dir.file(QStringLiteral("s.sock")); }

    test::AppProcess::Options appOptions() const
    {
        test::AppProcess::Options options;
        options.appPath = QStringLiteral(APP_PATH);
        options.daemonPath = QStringLiteral(DAEMON_PATH);
        options.socketPath = socketPath();
        options.settingsDir = m_dir.file(QStringLiteral("config"));
        options.home = m_dir.path();
        return options;
    }

    // Types `command` and Return until `done` exists.
    bool typeUntil(const QString &command, const QString &done)
    {
        return m_app.typeUntil(command, [&] { return QFile::exists(done); });
    }

    // The paste shortcut into the terminal, with the text on the clipboard, which this process
    // serves while the test waits.
    bool paste(const QByteArray &text)
    {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
        return server->key(QStringLiteral("ctrl+shift+v"));
    }

    // The main thread runs: a click on the tray item opens its menu, and Escape closes it.
    bool trayMenuOpensAndCloses()
    {
        return m_app.openTrayMenu(waitMs) && server->key(QStringLiteral("Escape"))
            && QTest::qWaitFor([&] { return !m_app.trayMenuShown(); }, waitMs);
    }

private slots:
    void pasteIntoAStoppedDaemonLeavesTheAppAnswering()
    {
        QVERIFY(m_app.launch(appOptions(), waitMs));
        QVERIFY(test::waitForSocket(socketPath(), waitMs));
        m_daemon = test::daemonPidAt(socketPath());
        QVERIFY(m_daemon > 0);
        QVERIFY(m_app.openPanel(waitMs));

        // The shell reads exactly the paste into a file: raw, so the terminal's line editing
        // changes nothing, and without bracketed paste, so nothing is added around it.
        QVERIFY(typeUntil(QStringLiteral("bind 'set enable-bracketed-paste off'; echo > ")
                              + m_dir.file("ready"),
                          m_dir.file("ready")));
        QVERIFY(
            server->type(QStringLiteral("stty raw -echo; touch %1; head -c %2 > %3; stty sane; touch %4")
                             .arg(m_dir.file("armed"))
                             .arg(pasteSize)
                             .arg(m_dir.file("pasted"), m_dir.file("done"))));
        QVERIFY(server->key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.file("armed")), waitMs);

        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        const QByteArray text = pasteText();
        QVERIFY(paste(text));
        QVERIFY(trayMenuOpensAndCloses());
        QVERIFY(m_app.isRunning());

        // Once the daemon reads again, the paste arrives whole and in order.
        QCOMPARE(::kill(m_daemon, SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.file("done")), waitMs);
        QVERIFY(contents(m_dir.file("pasted")) == text);

        // Stopped again with a paste waiting: SIGTERM quits at once, as it always does.
        QVERIFY(m_app.openPanel(waitMs));
        QVERIFY(typeUntil(QStringLiteral("echo > ") + m_dir.file("focused"), m_dir.file("focused")));
        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);
        QVERIFY(paste(text));
        QVERIFY(trayMenuOpensAndCloses());
        QVERIFY(m_app.terminate(waitMs));
    }

    // Five tabs stored by an earlier run, their daemon stopped before the application starts: each
    // tab's start goes on without the daemon's answer, so the panel opens and draws while the
    // daemon says nothing; once it goes on, every tab has a shell back in its own directory.
    void storedTabsWaitForAStoppedDaemonAndThePanelDoesNot()
    {
        // A folder of its own: nothing of the other test's run is stored here.
        const QString home = m_dir.file(QStringLiteral("stored"));
        QStringList places;
        QList<SessionSnapshot> stored;
        for (int tab = 1; tab <= 5; ++tab) {
            places.append(home + QStringLiteral("/place%1").arg(tab));
            QVERIFY(QDir().mkpath(places.last()));
            SessionSnapshot snapshot;
            snapshot.title = QStringLiteral("place%1").arg(tab);
            snapshot.directory = places.last();
            snapshot.isActive = tab == 1;
            stored.append(snapshot);
        }
        test::AppProcess::Options options = appOptions();
        options.socketPath = home + QStringLiteral("/s.sock");
        options.settingsDir = home + QStringLiteral("/config");
        options.home = home;
        {
            QSettings settings(test::AppProcess::settingsFile(options.settingsDir),
                               QSettings::IniFormat);
            settings.setValue(QString(SettingsKeys::sessionSnapshots),
                              SessionSnapshot::encodeList(stored));
        }
        m_ownDaemon = std::make_unique<test::DaemonProcess>();
        QVERIFY(m_ownDaemon->start(options.socketPath, home + QStringLiteral("/d.log")));
        m_daemon = m_ownDaemon->pid();
        QCOMPARE(::kill(m_daemon, SIGSTOP), 0);

        QVERIFY(m_app.launch(options, waitMs));
        QVERIFY(m_app.openPanel(waitMs));
        // Drawn anew on a key while the daemon is still stopped: another tab shows.
        const QRect panel = m_app.panelGeometry();
        const QImage before = settledShotOf(panel);
        QVERIFY(server->key(QStringLiteral("super+3")));
        QVERIFY(QTest::qWaitFor([&] { return shotOf(panel) != before; }, waitMs));
        QVERIFY(isStopped(m_daemon));

        QCOMPARE(::kill(m_daemon, SIGCONT), 0);
        for (int tab : {3, 1, 5, 2, 4}) {
            QVERIFY(server->key(QStringLiteral("super+%1").arg(tab)));
            const QString out = home + QStringLiteral("/out%1").arg(tab);
            QVERIFY2(
                m_app.typeUntil(QStringLiteral("echo \"$PWD\" > ") + out,
                                [&] { return contents(out).trimmed() == places.at(tab - 1).toUtf8(); }),
                qPrintable(QStringLiteral("tab %1 wrote \"%2\"")
                               .arg(tab)
                               .arg(QString::fromUtf8(contents(out)))));
        }
    }

    void cleanup()
    {
        if (m_app.isRunning())
            m_app.kill();
        if (m_ownDaemon) {
            ::kill(m_ownDaemon->pid(), SIGCONT);
            m_ownDaemon.reset();
            m_daemon = -1;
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
    return wendlark::test::runTestOnXServer<QGuiApplication, tst_AppStoppedDaemon>(
        argc, argv, {.windowManager = true, .trayHost = true}, server);
}

#include "tst_AppStoppedDaemon.moc"
