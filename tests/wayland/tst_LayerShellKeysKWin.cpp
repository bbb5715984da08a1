// The keyboard of the real application on a headless KWin with our layer-shell plugin, beside a
// native window of another application that covers the output: after the terminal's context menu
// closes with Escape (KWin then leaves the keyboard with no surface and gives it back to the panel
// on the next key), every key typed into the open panel runs in its shell, none lost, and nothing
// typed once the panel closed runs there; and the hot key bound through the desktop portal with
// KDE's backend is bound once, not again at the next start while the chord is unchanged, and again
// for a chord changed since. Keys and the pointer come through KWin's fake input.

#include "AppProcess.h"
#include "KWinSession.h"
#include "OwnProcess.h"
#include "PeerWindow.h"
#include "TestDirs.h"
#include "base/HotKey.h"

#include <QDBusMessage>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// The peer's colour (Qt::darkCyan); a window rule of KWin's makes it cover the output.
const QColor peerColour(0, 128, 128);
const QByteArray peerRule = "[General]\ncount=1\nrules=1\n\n"
                            "[1]\nDescription=the tests' native window\n"
                            "wmclass=wendlark_x11_peer\nwmclassmatch=1\n"
                            "position=0,0\npositionrule=2\n"
                            "size=1280,800\nsizerule=2\n"
                            "noborder=true\nnoborderrule=2\n";
// KDE's portal names the component of our shortcuts after the application.
const QString component = u"wendlark"_s;
const QString boundLog = u"The shortcuts portal binds the hot key to"_s;
// Where the terminal is right-clicked: the middle of the open panel, which covers it.
const QPoint inTerminal(KWinSession::outputWidth / 4, KWinSession::outputHeight / 2);
// A point the open panel covers, above where the pointer rests for the menu (a screenshot may
// show the pointer's image).
const QPoint panelProbe(inTerminal - QPoint(0, 100));
// Beneath and right of the click, where the menu opens over the terminal's empty rows, clear of
// the pointer's image that a screenshot may hold.
const QRect underMenu(inTerminal + QPoint(30, 20), QSize(60, 24));

bool panelShown(const QImage &shot)
{
    return !shot.isNull() && shot.pixelColor(panelProbe) != peerColour;
}

// How many pixels of `area` differ between two screenshots.
int changedPixels(const QImage &before, const QImage &after, const QRect &area)
{
    if (before.isNull() || after.isNull())
        return 0;
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

} // namespace

class tst_LayerShellKeysKWin : public QObject {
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
        QVERIFY2(m_kwin.start(peerRule), qPrintable(m_kwin.errorString()));
        m_portal = m_kwin.startPortal();
        if (!m_portal)
            m_noPortal = m_kwin.errorString();
        QVERIFY2(m_portal || m_noPortal.contains(u"not installed"_s), qPrintable(m_noPortal));
        m_input.setProcessEnvironment(
            m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment()));
        const QStringList input = KWinSession::asKWinUser({QStringLiteral(INPUT_PATH)});
        m_input.start(input.first(), input.mid(1));
        QVERIFY(m_input.waitForStarted(waitMs));
        QVERIFY(readInputAnswer() == "ready");
        const QStringList daemon = KWinSession::asKWinUser(
            {QStringLiteral(DAEMON_PATH), u"-socket"_s, socketPath()});
        m_daemon.start(daemon.first(), daemon.mid(1));
        QVERIFY(m_daemon.waitForStarted(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), waitMs);
    }

    void cleanupTestCase()
    {
        endProcess(m_app);
        QFile::remove(artifactPath(u"kwin-keys-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(u"kwin-keys-app.log"_s));
        endByClosingInput(m_input);
        endProcess(m_daemon);
        m_peer.stop();
        m_kwin.stop();
    }

    // The terminal's menu opened and closed with Escape: with the panel left open, every key
    // typed at once lands in its shell, the first ones too; closed, the keys that KWin then sends
    // to its surface run nowhere (shown by a line typed into the panel opened again).
    void keysAfterTheTerminalsMenuClosed_data()
    {
        QTest::addColumn<bool>("closeThePanel");
        QTest::newRow("the panel left open") << false;
        QTest::newRow("the panel closed") << true;
    }

    void keysAfterTheTerminalsMenuClosed()
    {
        QFETCH(bool, closeThePanel);
        startPeerAndApp();
        const QString round = QString::number(closeThePanel);
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        typeIntoShell(u"before-menu-"_s + round);
        const int before = peerKeys();

        const QImage withoutMenu = m_kwin.screenshot();
        QVERIFY(input(u"rightclick %1 %2 %3 %4"_s.arg(inTerminal.x())
                          .arg(inTerminal.y())
                          .arg(KWinSession::outputWidth)
                          .arg(KWinSession::outputHeight)));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
            return changedPixels(withoutMenu, m_kwin.screenshot(), underMenu) > underMenu.width();
                     },
                     waitMs),
                 "the terminal's menu did not show");
        m_kwin.screenshot().save(artifactPath(u"kwin-terminal-menu.png"_s));
        QVERIFY(press(u"Escape"_s));
        const bool menuClosed = QTest::qWaitFor(
            [&] { return changedPixels(withoutMenu, m_kwin.screenshot(), underMenu) == 0; }, waitMs);
        withoutMenu.save(artifactPath(u"kwin-before-menu.png"_s));
        m_kwin.screenshot().save(artifactPath(u"kwin-after-escape.png"_s));
        QVERIFY(menuClosed);

        if (!closeThePanel) {
            // Typed once, at once: a key lost on the way back makes another line.
            const QString file = m_home + u"/after-escape"_s;
            const QString text = u"every-key-after-escape"_s;
            QVERIFY(type(u"echo %1 > %2"_s.arg(text, file)));
            QVERIFY(press(u"Return"_s));
            QTRY_COMPARE_WITH_TIMEOUT(fileText(file), text, waitMs);
            QVERIFY(panelShown(m_kwin.screenshot()));
            QCOMPARE(peerKeys(), before);
            QVERIFY(toggle());
            QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
            return;
        }
        QVERIFY(panelShown(m_kwin.screenshot()));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
        const QString stray = m_home + u"/stray-after-menu"_s;
        QVERIFY(type(u"echo stray > "_s + stray));
        QVERIFY(press(u"Return"_s));
        // The marker: a line typed into the panel opened again runs after the stray one would
        // have.
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        typeIntoShell(u"marker-after-menu"_s);
        QVERIFY(!QFile::exists(stray));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
    }

    // KDE's portal shows its shortcut settings at every bind: the chord is bound at the first
    // start, not at the next one while it is unchanged (whose chord still opens the panel), and
    // bound again at a start after the user chose another chord.
    void thePortalBindsAChordOnce()
    {
        if (!m_portal)
            QSKIP(qPrintable(m_noPortal));
        startPeerAndApp();
        const QString settings = u"systemsettings://kcm_keys/"_s + component;
        QTRY_VERIFY_WITH_TIMEOUT(
            fileText(m_dir.file(u"app.log"_s)).contains(u"binds the hot key to \"Ctrl+`\""_s), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal(), QStringList{settings}, waitMs);

        const QStringList sessionsBefore = portalSessions();
        restartApp();
        // The marker: the new start opened its own portal session, and the chord opens its panel
        // through it.
        QVERIFY(QTest::qWaitFor(
            [&] {
            const QStringList sessions = portalSessions();
            return std::any_of(sessions.cbegin(), sessions.cend(), [&](const QString &session) {
                return !sessionsBefore.contains(session);
            });
            },
            waitMs));
        QVERIFY(press(u"ctrl+grave"_s));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_kwin.screenshot()); }, waitMs));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_kwin.screenshot()); }, waitMs));
        QCOMPARE(m_kwin.openedByPortal(), QStringList{settings});
        QVERIFY(!fileText(m_dir.file(u"app.log"_s)).contains(boundLog));

        // Another chord, as the recorder stores it.
        endProcess(m_app);
        {
            QSettings disk(AppProcess::settingsFile(m_home + u"/settings"_s), QSettings::IniFormat);
            disk.setValue(u"Wendlark.hotKey"_s,
                          HotKey::encode({HotKey::controlMask | HotKey::mod1Mask, u"AD06"_s, 0x79}));
        }
        restartApp();
        QTRY_VERIFY_WITH_TIMEOUT(fileText(m_dir.file(u"app.log"_s)).contains(boundLog), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal(), QStringList({settings, settings}), waitMs);
    }

private:
    // The portal's open sessions, by their object paths' last two parts (the client and its
    // token).
    QStringList portalSessions() const
    {
        const QString root = u"/org/freedesktop/portal/desktop/session"_s;
        QStringList sessions;
        for (const QString &client : childNodes(root)) {
            for (const QString &token : childNodes(root + u'/' + client))
                sessions << client + u'/' + token;
        }
        return sessions;
    }

    QStringList childNodes(const QString &path) const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s, path,
                                                          u"org.freedesktop.DBus.Introspectable"_s,
                                                          u"Introspect"_s);
        const QDBusMessage reply = m_kwin.bus().call(ask, QDBus::Block, waitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        QStringList nodes;
        static const QRegularExpression node(u"<node name=\"([^\"]+)\""_s);
        for (auto it = node.globalMatch(reply.arguments().constFirst().toString()); it.hasNext();)
            nodes << it.next().captured(1);
        return nodes;
    }

    // The keys other than modifiers that reached the peer.
    int peerKeys() const
    {
        int modifiers = 0;
        for (const int key : {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Shift})
            modifiers += m_peer.count(PeerWindow::keyLine(key));
        return m_peer.keyCount() - modifiers;
    }

    // A click gives the peer the keyboard (KWin 5.27 does not hand it back when a layer surface
    // lets it go); its first key shows it has it.
    void clickThePeer()
    {
        QVERIFY(input(u"click %1 %2 %3 %4"_s.arg(KWinSession::outputWidth * 3 / 4)
                          .arg(KWinSession::outputHeight / 2)
                          .arg(KWinSession::outputWidth)
                          .arg(KWinSession::outputHeight)));
        const int before = peerKeys();
        QVERIFY(QTest::qWaitFor(
            [&] {
            type(u"m"_s);
            return QTest::qWaitFor([&] { return peerKeys() > before; }, 1000);
            },
            waitMs));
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

    // The application once (each start logs afresh), the peer once; the peer has the keyboard at
    // the end.
    void startPeerAndApp()
    {
        if (m_app.state() == QProcess::NotRunning) {
            m_app.setProcessEnvironment(appEnvironment());
            m_app.setStandardOutputFile(m_dir.file(u"app.log"_s));
            m_app.setStandardErrorFile(m_dir.file(u"app.log"_s), QIODevice::Append);
            const QStringList command = KWinSession::asKWinUser({QStringLiteral(APP_PATH)});
            m_app.start(command.first(), command.mid(1));
            QVERIFY(m_app.waitForStarted(waitMs));
        }
        if (!m_peerStarted) {
            const QProcessEnvironment env = m_kwin.clientEnvironment({});
            qputenv("WAYLAND_DISPLAY", env.value(u"WAYLAND_DISPLAY"_s).toUtf8());
            qputenv("QT_QPA_PLATFORM", "wayland");
            QVERIFY(m_peer.start(QStringLiteral(PEER_PATH),
                                 QRect(0, 0, KWinSession::outputWidth, KWinSession::outputHeight),
                                 2 * waitMs));
            m_peerStarted = true;
        }
        clickThePeer();
    }

    void restartApp()
    {
        endProcess(m_app);
        QFile::remove(m_dir.file(u"app.log"_s));
        startPeerAndApp();
    }

    bool toggle()
    {
        QProcess process;
        process.setProcessEnvironment(appEnvironment());
        const QStringList command = KWinSession::asKWinUser({QStringLiteral(APP_PATH), u"--toggle"_s});
        process.start(command.first(), command.mid(1));
        return process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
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
    bool type(const QString &text) { return input(u"type "_s + text); }
    bool press(const QString &keys) { return input(u"chord "_s + keys); }

    TempDir m_dir;
    QString m_home;
    KWinSession m_kwin;
    bool m_portal = false;
    QString m_noPortal;
    QProcess m_app;
    PeerWindow m_peer;
    bool m_peerStarted = false;
    QProcess m_input;
    QProcess m_daemon;
};

QTEST_GUILESS_MAIN(tst_LayerShellKeysKWin)
#include "tst_LayerShellKeysKWin.moc"
