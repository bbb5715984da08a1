// The real application under a real X server (Xvfb with openbox), driven by xdotool like a user:
// text typed into the notes panel without a title is still there after a SIGTERM and a restart.

#include "AppProcess.h"
#include "DaemonProcess.h"
#include "TestDirs.h"
#include "XServer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace wendlark::test;

namespace {

constexpr int waitMs = 15000;
XServer *server = nullptr;

} // namespace

class tst_NotesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void untitledDraftSurvivesSigterm();

private:
    QString socket() const { return m_dir->file(QStringLiteral("s.sock")); }
    QString settingsDir() const { return m_dir->file(QStringLiteral("config")); }
    AppProcess::Options options() const;
    QJsonObject storedDraft() const;

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<AppProcess> m_app;
};

void tst_NotesEndToEnd::init()
{
    m_dir = std::make_unique<TempDir>();
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(socket(), m_dir->file(QStringLiteral("d.log"))));
    m_app = std::make_unique<AppProcess>(*server);
}

void tst_NotesEndToEnd::cleanup()
{
    if (m_app->isRunning())
        m_app->terminate(waitMs);
    m_app.reset();
    if (m_daemon->isRunning())
        m_daemon->stop(SIGTERM);
    m_daemon.reset();
    m_dir.reset();
}

AppProcess::Options tst_NotesEndToEnd::options() const
{
    AppProcess::Options o;
    o.appPath = QStringLiteral(APP_PATH);
    o.daemonPath = QStringLiteral(DAEMON_PATH);
    o.socketPath = socket();
    o.settingsDir = settingsDir();
    o.home = m_dir->path();
    return o;
}

QJsonObject tst_NotesEndToEnd::storedDraft() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return QJsonDocument::fromJson(disk.value(QStringLiteral("Wendlark.NotesDraft")).toByteArray()).object();
}

void tst_NotesEndToEnd::untitledDraftSurvivesSigterm()
{
    QVERIFY(m_app->launch(options(), waitMs) && m_app->openPanel(waitMs));
    QVERIFY(server->key(QStringLiteral("ctrl+shift+n")));
    // The panel's editor takes the focus when it opens; keys typed before that go elsewhere.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            server->type(QStringLiteral("x"));
            return storedDraft().value(QStringLiteral("content")).toString().endsWith(QLatin1Char('x'));
        }(),
        waitMs);
    QVERIFY(server->type(QStringLiteral(" kept words")));
    QTRY_VERIFY_WITH_TIMEOUT(
        storedDraft().value(QStringLiteral("content")).toString().endsWith(QStringLiteral("x kept words")), waitMs);
    QVERIFY(m_app->terminate(waitMs));
    QVERIFY(storedDraft().value(QStringLiteral("content")).toString().endsWith(QStringLiteral("x kept words")));

    // The next start reads the draft back and keeps it under its key.
    QVERIFY(m_app->launch(options(), waitMs));
    QVERIFY(m_app->terminate(waitMs));
    QVERIFY(storedDraft().value(QStringLiteral("content")).toString().endsWith(QStringLiteral("x kept words")));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_NotesEndToEnd>(argc, argv, {.windowManager = true}, server);
}

#include "tst_NotesEndToEnd.moc"
