// The real application under a real X server (Xvfb with openbox), killed as a crash kills it and
// started again: its tabs come back showing what their programs had drawn, without the programs
// printing anything for it. The test has its own socket, settings folder and daemon.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "ImageColors.h"
#include "models/TerminalPalette.h"
#include "models/TerminalSession.h"
#include "ScreenText.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

void screenshot(const QString &name, const QRect &crop)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(crop);
    QVERIFY(shot.save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).copy(area).toImage();
}

// Pixels of the green that the shell's bold mark is drawn in (normal or bright): no other text
// of these screens has it.
int markPixels(const QImage &shot)
{
    const TerminalPalette &palette = TerminalPalette::dark();
    return pixelsNear(shot, palette.ansi[2]) + pixelsNear(shot, palette.ansi[10]);
}

// Whether a pixel row crosses a quarter of the shot (about half the terminal beside the sidebar)
// in the text colour: the editor's status line, drawn in reverse video, the text colour behind
// its letters. A row of plain text has that colour only in its letters' strokes.
bool hasStatusLine(const QImage &shot)
{
    const QColor text = TerminalPalette::dark().foreground;
    for (int y = 0; y < shot.height(); ++y) {
        int count = 0;
        for (int x = 0; x < shot.width(); ++x)
            count += nearColor(QColor(shot.pixel(x, y)), text);
        if (count > shot.width() / 4)
            return true;
    }
    return false;
}

// Every row of the tab's screen, as a user reads them.
bool shows(const TerminalSession *tab, const QString &text)
{
    return screenText(tab).contains(text);
}

} // namespace

class tst_AppScreensEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killedAppShowsWhatItsTabsHadDrawn();

private:
    QString socket() const { return m_dir->file(QStringLiteral("s.sock")); }
    QString settingsDir() const { return m_dir->file(QStringLiteral("config")); }
    bool startAndOpen();

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<AppProcess> m_app;
};

void tst_AppScreensEndToEnd::init()
{
    m_dir = std::make_unique<TempDir>();
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(socket(), m_dir->file(QStringLiteral("d.log"))));
    m_app = std::make_unique<AppProcess>(*server);
    // The tabs that this process picks up start like the application's.
    qputenv("SHELL", "/bin/bash");
    qputenv("HOME", m_dir->path().toLocal8Bit());
    qputenv("HISTFILE", "");
}

void tst_AppScreensEndToEnd::cleanup()
{
    if (m_app->isRunning())
        m_app->terminate(waitMs);
    m_app.reset();
    m_daemon->stop(SIGTERM);
    m_daemon.reset();
    m_dir.reset();
}

bool tst_AppScreensEndToEnd::startAndOpen()
{
    AppProcess::Options options;
    options.appPath = QStringLiteral(APP_PATH);
    options.daemonPath = QStringLiteral(DAEMON_PATH);
    options.socketPath = socket();
    options.settingsDir = settingsDir();
    options.home = m_dir->path();
    options.environment.insert(QStringLiteral("PS1"), QStringLiteral("\\u@wendlark:\\w\\$ "));
    options.environment.insert(QStringLiteral("PROMPT_COMMAND"), QString());
    return m_app->launch(options, waitMs) && m_app->openPanel(waitMs);
}

void tst_AppScreensEndToEnd::killedAppShowsWhatItsTabsHadDrawn()
{
    QFile notes(m_dir->file(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("first line\nsecond line\nthird line\n");
    notes.close();
    // A connection that names no session sees every session's output: how the test knows what
    // the application's tabs were shown before it was killed.
    DaemonConnection watcher;
    QVERIFY(watcher.connect(socket()));
    QByteArray seen;
    const auto sawOutput = [&](QByteArrayView text) {
        return seen.contains(text)
            || watcher.waitFor(
                [&](const ServerMessage &m) {
            if (m.type == QLatin1String("session_output") && m.data)
                seen += *m.data;
            return seen.contains(text);
                },
                waitMs);
    };

    // The first tab prints a coloured mark; the second runs a full-screen program.
    QVERIFY(startAndOpen());
    const QString printed = m_dir->file(QStringLiteral("printed"));
    QVERIFY(m_app->typeUntil(QStringLiteral("printf '\\033[1;32mmark%s\\033[m\\n' $((6*7)); echo ok > ")
                                 + printed,
                             [&] { return fileText(printed) == QLatin1String("ok"); }));
    QVERIFY(sawOutput("mark42"));
    QVERIFY(server->key(QStringLiteral("ctrl+shift+t")));
    const QString ready = m_dir->file(QStringLiteral("ready"));
    QVERIFY(
        m_app->typeUntil(QStringLiteral("cd ") + m_dir->path() + QStringLiteral("; echo ok > ") + ready,
                         [&] { return fileText(ready) == QLatin1String("ok"); }));
    QVERIFY(server->type(QStringLiteral("vim -u NONE -i NONE -N -n -c 'set laststatus=2' notes.txt"))
            && server->key(QStringLiteral("Return")));
    QVERIFY(sawOutput("third line"));
    QVERIFY(sawOutput("notes.txt"));
    QTest::qWait(300); // the output is drawn at most once per 16 ms
    const QRect panel = m_app->panelGeometry().adjusted(-8, -8, 8, 8);
    screenshot(QStringLiteral("screens-before-kill.png"), panel);
    // What the checks below look for, as the editor's tab shows it before the kill.
    QVERIFY(hasStatusLine(grab(panel)));
    m_app->kill();

    // The next start picks both shells up: each tab shows its screen as the daemon kept it.
    {
        QSettings settings(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
        LarkStateEnvironment environment;
        environment.settings = &settings;
        environment.screens = [] {
            return StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 1440, 875));
        };
        environment.endpoint = {socket(), nullptr};
        LarkState state(environment);
        QCOMPARE(state.tabs().sessions().size(), 2);
        TerminalSession *shell = state.tabs().sessions().at(0);
        TerminalSession *editor = state.tabs().sessions().at(1);
        // The mark was printed once, before the kill: only the daemon's copy can show it.
        QTRY_VERIFY2_WITH_TIMEOUT(shows(shell, QStringLiteral("mark42")), qPrintable(screenText(shell)),
                                  waitMs);
        const TerminalEngine &engine = shell->engine();
        for (int row = 0; row < engine.rows(); ++row) {
            if (engine.displayedRowText(row).startsWith(QLatin1String("mark42"))) {
                const TerminalCell &m = engine.displayedRow(row)->cells[0];
                QVERIFY(m.bold && m.fg == TerminalColor::indexed(2));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            editor->engine().isAlternateScreen()
                && editor->engine().displayedRowText(2).startsWith(QLatin1String("third line"))
                && shows(editor, QStringLiteral("notes.txt")),
            waitMs);
        // The status line, above the command line.
        QVERIFY2(editor->engine()
                     .displayedRowText(editor->engine().rows() - 2)
                     .contains(QLatin1String("notes.txt")),
                 qPrintable(screenText(editor)));
        // The state ends without quitting, as a crash ends it: both shells stay in the daemon.
    }

    // And the application itself shows them: the editor's tab in front, with its status line,
    // then the shell's, with the mark and no status line.
    QVERIFY(startAndOpen());
    QTRY_VERIFY_WITH_TIMEOUT(hasStatusLine(grab(panel)), waitMs);
    screenshot(QStringLiteral("screens-after-kill-editor.png"), panel);
    QVERIFY(server->key(QStringLiteral("super+1")));
    QTRY_VERIFY_WITH_TIMEOUT(markPixels(grab(panel)) > 0 && !hasStatusLine(grab(panel)), waitMs);
    screenshot(QStringLiteral("screens-after-kill-shell.png"), panel);
    QCOMPARE(listSessionsAt(socket()).value_or(QList<DaemonSessionInfo>{}).size(), 2);
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_AppScreensEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_AppScreensEndToEnd.moc"
