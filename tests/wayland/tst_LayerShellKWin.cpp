// The real application on a headless KWin with our layer-shell plugin and the desktop portal with
// its KDE backend on the session's own D-Bus: the pill at the output's left edge (seen in KWin's
// own screenshots), the hot key bound through the real GlobalShortcuts portal and listed in KWin's
// global shortcuts, the chord pressed on KWin's keyboard opening the panel with the keyboard and
// closing it again, a trigger changed in the desktop's shortcut settings followed, and the pointer
// over the pill opening it. Keys and pointer moves come through KWin's fake input.

#include "KWinSession.h"
#include "TestDirs.h"
#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QImage>
#include <QKeyCombination>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int waitMs = 20000;
// The pill is 9 pixels wide: its first 8 columns are the pill's; a column well beyond it shows the
// empty desktop.
constexpr int pillColumns = 8;
constexpr int beyondPill = 60;
// The component the portal registers our session's shortcuts under: KDE's portal names it after
// the application, and after the session's token where it knows no application (ours runs
// without a sandbox or a registered id).
const QString component = u"wendlark"_s;

// The empty desktop's colour, where nothing of ours ever lies.
QColor desktopColour(const QImage &shot)
{
    return shot.pixelColor(shot.width() - 1, shot.height() - 1);
}

// The rows whose first pillColumns pixels all differ from the empty desktop, which shows beyond
// them in the same row.
QList<int> pillRows(const QImage &shot)
{
    QList<int> rows;
    if (shot.isNull())
        return rows;
    const QColor desktop = desktopColour(shot);
    for (int y = 0; y < shot.height(); ++y) {
        bool pill = shot.pixelColor(beyondPill, y) == desktop;
        for (int x = 0; pill && x < pillColumns; ++x)
            pill = shot.pixelColor(x, y) != desktop;
        if (pill)
            rows.append(y);
    }
    return rows;
}

// The open panel covers the middle of the output's left half; the pill never reaches there.
bool panelShown(const QImage &shot)
{
    return !shot.isNull()
        && shot.pixelColor(KWinSession::outputWidth / 4, KWinSession::outputHeight / 2)
               != desktopColour(shot);
}

// KWin's own key code of a chord, as its shortcut settings store it.
int keyCode(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeyCombination(modifiers, key).toCombined();
}

} // namespace

class tst_LayerShellKWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
        QVERIFY(m_dir.isValid());
        m_home = m_dir.file(u"home"_s);
        QVERIFY(QDir().mkpath(m_home));
        if (::geteuid() == 0)
            QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0711) == 0);
        QVERIFY(KWinSession::giveToKWinUser(m_home));
        QVERIFY(::chmod(QFile::encodeName(m_home).constData(), 0700) == 0);
        QVERIFY2(m_kwin.start(), qPrintable(m_kwin.errorString()));
        m_portal = m_kwin.startPortal();
        if (!m_portal)
            m_noPortal = m_kwin.errorString();
        // A portal that is installed and does not come up is a failure, not a reason to skip.
        QVERIFY2(m_portal || m_noPortal.contains(u"not installed"_s), qPrintable(m_noPortal));
        // As KWin's user: KWin offers its fake input only to a program it can read.
        m_input.setProcessEnvironment(m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment()));
        const QStringList input = KWinSession::asKWinUser({QStringLiteral(INPUT_PATH)});
        m_input.start(input.first(), input.mid(1));
        QVERIFY(m_input.waitForStarted(waitMs));
        QVERIFY(readInputAnswer() == "ready");
        // The daemon is the test's, as the application's user, so the test ends it.
        const QStringList daemon =
            KWinSession::asKWinUser({QStringLiteral(DAEMON_PATH), u"-socket"_s, socketPath()});
        m_daemon.start(daemon.first(), daemon.mid(1));
        QVERIFY(m_daemon.waitForStarted(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), waitMs);
    }

    void cleanupTestCase()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(waitMs))
                m_app.kill();
            m_app.waitForFinished();
        }
        // Kept beside the screenshots, for a failure's reader.
        QFile::remove(artifactPath(u"kwin-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(u"kwin-app.log"_s));
        m_input.closeWriteChannel();
        if (m_input.state() != QProcess::NotRunning && !m_input.waitForFinished(waitMs))
            m_input.kill();
        m_daemon.terminate();
        if (m_daemon.state() != QProcess::NotRunning && !m_daemon.waitForFinished(waitMs))
            m_daemon.kill();
        m_kwin.stop();
    }

    void thePillSitsAtTheLeftEdge()
    {
        startApp();
        const bool shown =
            QTest::qWaitFor([&] { return pillRows(m_kwin.screenshot()).size() >= 100; }, waitMs);
        m_kwin.screenshot().save(artifactPath(u"kwin-pill.png"_s));
        QVERIFY2(shown, qPrintable(u"pill rows: %1"_s.arg(pillRows(m_kwin.screenshot()).size())));
        QVERIFY(!panelShown(m_kwin.screenshot()));
    }

    // The portal registers the chord in KWin's global shortcuts, where the desktop's settings
    // list it; pressed on KWin's keyboard, it opens the panel, which takes the keys, and closes
    // it again. A trigger the user gives it in those settings is the one that works from then on.
    void theChordBoundThroughThePortalOpensThePanel()
    {
        if (!m_portal)
            QSKIP(qPrintable(m_noPortal));
        startApp();
        const int defaultChord = keyCode(Qt::ControlModifier, Qt::Key_QuoteLeft);
        QVERIFY2(QTest::qWaitFor([&] { return shortcutKeys() == QList<int>{defaultChord}; }, waitMs),
                 qPrintable(fileText(m_dir.file(u"app.log"_s))));
        // BindShortcuts answered with the shortcut listed, and the trigger KWin gave it.
        QTRY_VERIFY_WITH_TIMEOUT(
            fileText(m_dir.file(u"app.log"_s)).contains(u"binds the hot key to \"Ctrl+`\""_s), waitMs);
        QVERIFY(pointerTo(QPoint(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2)));
        QVERIFY(QTest::qWaitFor([&] { return pillRows(m_kwin.screenshot()).size() >= 100; }, waitMs));
        toggleByChord(u"ctrl+grave"_s, u"typed-chord"_s);

        // As System Settings does it: KWin's shortcut registry takes another trigger for our
        // action.
        const int otherChord = keyCode(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y);
        QDBusMessage change = QDBusMessage::createMethodCall(
            u"org.kde.kglobalaccel"_s, u"/kglobalaccel"_s, u"org.kde.KGlobalAccel"_s,
            u"setForeignShortcut"_s);
        change << actionId() << QVariant::fromValue(QList<int>{otherChord});
        QCOMPARE(m_kwin.bus().call(change, QDBus::Block, waitMs).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(shortcutKeys() == QList<int>{otherChord}, waitMs);
        toggleByChord(u"ctrl+alt+y"_s, u"typed-changed-chord"_s);
    }

    // The pointer over the pill opens the panel, which takes the keys; moving away closes it.
    void hoveringThePillOpensThePanel()
    {
        startApp();
        QList<int> rows;
        QVERIFY(QTest::qWaitFor([&] { return !(rows = pillRows(m_kwin.screenshot())).isEmpty(); },
                                waitMs));
        const int middle = rows.at(rows.size() / 2);
        QVERIFY(pointerTo(QPoint(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2)));
        QVERIFY(pointerTo(QPoint(4, middle)));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        m_kwin.screenshot().save(artifactPath(u"kwin-panel-by-hover.png"_s));
        typeIntoShell(u"typed-hover"_s);

        QVERIFY(pointerTo(QPoint(KWinSession::outputWidth - 10, KWinSession::outputHeight / 2)));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
    }

private:
    // Our action as KWin's shortcut registry names it: component, action, and their display names.
    QStringList actionId() const
    {
        return {component, QString::fromLatin1(PortalHotKey::shortcutId), component, QString()};
    }

    // The keys KWin's shortcut registry holds for our action.
    QList<int> shortcutKeys() const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.kde.kglobalaccel"_s, u"/kglobalaccel"_s,
                                                          u"org.kde.KGlobalAccel"_s, u"shortcut"_s);
        ask << actionId();
        const QDBusMessage reply = m_kwin.bus().call(ask, QDBus::Block, waitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QList<int>>(reply.arguments().constFirst());
    }

    // The chord opens the panel with the keyboard, a line typed runs in its shell, and the chord
    // closes it.
    void toggleByChord(const QString &chord, const QString &file)
    {
        QVERIFY(!panelShown(m_kwin.screenshot()));
        QVERIFY(press(chord));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        m_kwin.screenshot().save(artifactPath(u"kwin-panel-by-chord.png"_s));
        typeIntoShell(file);
        QVERIFY(press(chord));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
    }

    // The shell may still be starting: the line is typed again until its file appears.
    void typeIntoShell(const QString &name)
    {
        const QString typed = m_home + u'/' + name;
        const QString text = u"through-kwin-"_s + name;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
            type(u"echo %1 > %2"_s.arg(text, typed));
            press(u"Return"_s);
            return QTest::qWaitFor([&] { return fileText(typed) == text; }, 2000);
                     },
                     waitMs),
                 qPrintable(fileText(m_dir.file(u"app.log"_s))));
    }

    QString socketPath() const { return m_home + u"/d.sock"_s; }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment());
        // As a session sets it: the application picks its platform itself.
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
        env.insert(u"HOME"_s, m_home);
        env.insert(u"XDG_CONFIG_HOME"_s, m_home + u"/xdg"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, m_home);
        env.insert(u"WENDLARK_SETTINGS_DIR"_s, m_home + u"/settings"_s);
        env.insert(u"WENDLARK_SOCKET"_s, socketPath());
        env.insert(u"WENDLARK_DAEMON"_s, QStringLiteral(DAEMON_PATH));
        env.insert(u"QT_PLUGIN_PATH"_s, QStringLiteral(PLUGIN_DIR));
        env.insert(u"WENDLARK_REDUCE_MOTION"_s, u"1"_s);
        env.insert(u"WENDLARK_REMOTE_LOOPBACK"_s, u"1"_s);
        env.insert(u"WENDLARK_SERVICE_URL"_s, QString());
        env.insert(u"SHELL"_s, u"/bin/sh"_s);
        return env;
    }

    // Started once, after the portal: it asks the session's bus for the portal as it starts.
    void startApp()
    {
        if (m_app.state() != QProcess::NotRunning)
            return;
        m_app.setProcessEnvironment(appEnvironment());
        m_app.setStandardOutputFile(m_dir.file(u"app.log"_s));
        m_app.setStandardErrorFile(m_dir.file(u"app.log"_s), QIODevice::Append);
        const QStringList command = KWinSession::asKWinUser({QStringLiteral(APP_PATH)});
        m_app.start(command.first(), command.mid(1));
        QVERIFY(m_app.waitForStarted(waitMs));
    }

    QByteArray readInputAnswer()
    {
        if (!m_input.canReadLine() && !QTest::qWaitFor([&] { return m_input.canReadLine(); }, waitMs))
            return QByteArray();
        return m_input.readLine().trimmed();
    }
    bool input(const QString &command)
    {
        m_input.write(command.toUtf8() + '\n');
        return readInputAnswer() == "ok";
    }
    bool pointerTo(QPoint p)
    {
        return input(u"move %1 %2 %3 %4"_s.arg(p.x())
                         .arg(p.y())
                         .arg(KWinSession::outputWidth)
                         .arg(KWinSession::outputHeight));
    }
    bool type(const QString &text) { return input(u"type "_s + text); }
    bool press(const QString &keys) { return input(u"chord "_s + keys); }

    TempDir m_dir;
    QString m_home;
    KWinSession m_kwin;
    bool m_portal = false;
    QString m_noPortal;
    QProcess m_app;
    QProcess m_input;
    QProcess m_daemon;
};

QTEST_GUILESS_MAIN(tst_LayerShellKWin)
#include "tst_LayerShellKWin.moc"
