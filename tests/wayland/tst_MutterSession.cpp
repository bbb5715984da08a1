// The real application on GNOME's compositor (mutter, nested, with XWayland), as GNOME runs it:
// through XWayland, beside a maximized native Wayland window of another application. The first
// opening asks whether to add GNOME's shortcut; once the question is answered or dropped, the
// keyboard is in the terminal and a command typed runs whole, its first key included. Hovering
// the pill over the native window opens the panel. Keys and pointer moves are a user's, on
// mutter's own seat (the Xvfb it is nested in).

#include "LayerShellApp.h"
#include "MutterSession.h"
#include "OwnProcess.h"
#include "PeerWindow.h"
#include "TestDirs.h"
#include "platform/DesktopSession.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <string_view>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

const QRect peerArea(0, 0, MutterSession::outputWidth, MutterSession::outputHeight);
const QString shortcutList = u"org.gnome.settings-daemon.plugins.media-keys"_s;
// Well away from the pill, over the native window.
const QPoint overPeer(900, 500);

} // namespace

class tst_MutterSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"mutter"_s).isEmpty())
            QSKIP("mutter is not installed");
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_mutter.start(), qPrintable(m_mutter.errorString()));
        m_daemon.process.start(QStringLiteral(DAEMON_PATH), {u"-socket"_s, socketPath()});
        QVERIFY(m_daemon.process.waitForStarted(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socketPath()), waitMs);
        // Native: on mutter's Wayland socket, with no X display to fall back to. As large as
        // the output, mutter maximizes it: it lies beneath the pill.
        const QProcessEnvironment session = m_mutter.clientEnvironment(
            QProcessEnvironment::systemEnvironment());
        qputenv("WAYLAND_DISPLAY", session.value(u"WAYLAND_DISPLAY"_s).toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        qunsetenv("DISPLAY");
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), peerArea, waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_peer.count("active 1") > 0, waitMs);
    }

    void cleanup()
    {
        endProcess(m_app.process);
        QFile::remove(artifactPath(u"mutter-app.log"_s));
        QFile::copy(m_home + u"/app.log"_s, artifactPath(u"mutter-app.log"_s));
    }

    void cleanupTestCase()
    {
        m_peer.stop();
        m_daemon.stop();
        m_mutter.stop();
    }

    // GNOME's own notice, once, in the log: stock GNOME Shell shows no tray, and none is named.
    void theStartUpNoticeIsGnomesAndNamesNoTray()
    {
        startApp();
        const QString notice = DesktopSession::gnomeNotice(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(fileText(m_home + u"/app.log"_s).count(notice), 1, waitMs);
        QVERIFY(!fileText(m_home + u"/app.log"_s).contains(u"tray item"_s));
    }

    // The question takes the key that answers it; the keys after it go to the terminal, which
    // never had the keyboard before the question came (the panel took it after the question
    // opened): "Add Shortcut" adds GNOME's shortcut, Escape drops the question.
    void theFirstOpeningAfterTheOfferHasTheKeyboardInTheTerminal_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("added");
        QTest::newRow("Add Shortcut, by Return") << u"Return"_s << true;
        QTest::newRow("dropped, by Escape") << u"Escape"_s << false;
    }

    void theFirstOpeningAfterTheOfferHasTheKeyboardInTheTerminal()
    {
        QFETCH(QString, answer);
        QFETCH(bool, added);
        startApp();
        QVERIFY(!shortcutAdded());
        // The native window has the keyboard; the panel opens as GNOME's shortcut opens it.
        QVERIFY(m_mutter.clickAt(overPeer));
        QVERIFY(toggle());
        QVERIFY2(QTest::qWaitFor([&] { return panelHasKeyboard(); }, waitMs),
                 "the opened panel never had the keyboard");
        QVERIFY(m_mutter.key(answer));
        QTRY_COMPARE_WITH_TIMEOUT(shortcutAdded(), added, waitMs);

        // Typed once: keys typed before the shell reads them wait in its terminal, and a lost
        // first key makes the line a command that does not exist.
        const QString typed = m_home + u"/first-open"_s;
        const int peerKeys = m_peer.keyCount();
        QVERIFY(m_mutter.type(u"echo first-open > "_s + typed));
        QVERIFY(m_mutter.key(u"Return"_s));
        QTRY_COMPARE_WITH_TIMEOUT(fileText(typed), u"first-open"_s, waitMs);
        QCOMPARE(m_peer.keyCount(), peerKeys);
    }

    // The pill at the edge, above the maximized native window: the pointer arriving over it
    // opens the panel, also after the panel has opened and closed once (mutter applies an input
    // shape the pill changes while it is mapped: a pill that lets the pointer through is never
    // seen again). The hovered panel takes the keys; a click in the native window closes it.
    void hoveringThePillOverANativeWindowOpensThePanel()
    {
        startApp();
        std::optional<QRect> pill;
        QVERIFY(QTest::qWaitFor([&] { return (pill = panelFrame()) && pill->width() < 50; }, waitMs));
        // The native window lies beneath: a click on the edge below the pill reaches it.
        const int clicks = m_peer.count("click");
        QVERIFY(m_mutter.clickAt(QPoint(pill->center().x(), pill->bottom() + 40)));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count("click"), clicks + 1, waitMs);

        for (const char *opening : {"first", "second"}) {
            QVERIFY(m_mutter.pointerTo(overPeer));
            QVERIFY(m_mutter.pointerTo(pill->center()));
            QVERIFY(m_mutter.pointerTo(pill->center() + QPoint(0, 2)));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                const std::optional<QRect> frame = panelFrame();
                return frame && frame->width() > 100;
                         },
                         waitMs),
                     qPrintable(u"hovering the pill did not open the panel, %1 time"_s.arg(
                         QLatin1String(opening))));
            QVERIFY(QTest::qWaitFor([&] { return panelHasKeyboard(); }, waitMs));
            // The first opening asks for GNOME's shortcut; once answered, a line typed into the
            // hovered panel runs whole.
            if (opening == std::string_view("first")) {
                QVERIFY(m_mutter.key(u"Return"_s));
                QTRY_VERIFY_WITH_TIMEOUT(shortcutAdded(), waitMs);
                const QString typed = m_home + u"/hovered"_s;
                QVERIFY(m_mutter.type(u"echo hovered > "_s + typed));
                QVERIFY(m_mutter.key(u"Return"_s));
                QTRY_COMPARE_WITH_TIMEOUT(fileText(typed), u"hovered"_s, waitMs);
            }
            // XWayland never sees the pointer leave for the native window; a click there, which
            // takes the keyboard the open panel holds, closes the panel.
            QVERIFY(m_mutter.clickAt(overPeer));
            QVERIFY(QTest::qWaitFor(
                [&] {
                const std::optional<QRect> frame = panelFrame();
                return frame && frame->width() < 50;
                },
                waitMs));
        }
    }

private:
    QString socketPath() const { return m_dir.file(u"d.sock"_s); }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = LayerShellApp::environment(
            m_mutter.clientEnvironment(QProcessEnvironment::systemEnvironment()), m_home, m_home,
            socketPath());
        // GNOME's shortcuts in a file of the test's own, with GNOME's schema.
        env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
        return env;
    }

    // A new user each time: no settings, no answer to the offer, no shortcut.
    void startApp()
    {
        m_home = m_dir.file(u"home-"_s + QString::number(++m_starts));
        QVERIFY(QDir().mkpath(m_home));
        QFile::setPermissions(m_home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(LayerShellApp::start(m_app.process, {QStringLiteral(APP_PATH)}, appEnvironment(),
                                     m_home + u"/app.log"_s));
        // Up once its pill is on XWayland's screen.
        QVERIFY(QTest::qWaitFor([&] { return panelFrame().has_value(); }, waitMs));
    }

    std::optional<QByteArray> run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(appEnvironment());
        process.start(program, arguments);
        if (!process.waitForFinished(waitMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        return process.readAllStandardOutput().trimmed();
    }

    bool toggle() const { return run(QStringLiteral(APP_PATH), {u"--toggle"_s}).has_value(); }

    bool shortcutAdded() const
    {
        const std::optional<QByteArray> list = run(u"gsettings"_s,
                                                   {u"get"_s, shortcutList, u"custom-keybindings"_s});
        return list && list->contains("/wendlark/");
    }

    // The panel's X window (the application's one window named so that is mapped), as
    // XWayland's clients see it.
    std::optional<QByteArray> panelWindow() const
    {
        const std::optional<QByteArray> found = run(
            u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Wendlark$"_s});
        if (!found || found->isEmpty())
            return std::nullopt;
        return found->split('\n').constLast();
    }

    std::optional<QRect> panelFrame() const
    {
        const std::optional<QByteArray> window = panelWindow();
        if (!window)
            return std::nullopt;
        const std::optional<QByteArray> shape = run(
            u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, QString::fromLatin1(*window)});
        if (!shape)
            return std::nullopt;
        QRect frame;
        for (const QByteArray &line : shape->split('\n')) {
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X="))
                frame.moveLeft(value);
            else if (line.startsWith("Y="))
                frame.moveTop(value);
            else if (line.startsWith("WIDTH="))
                frame.setWidth(value);
            else if (line.startsWith("HEIGHT="))
                frame.setHeight(value);
        }
        return frame;
    }

    // mutter gives an X window the keyboard by giving it XWayland's input focus too.
    bool panelHasKeyboard() const
    {
        const std::optional<QByteArray> window = panelWindow();
        const std::optional<QByteArray> focus = run(u"xdotool"_s, {u"getwindowfocus"_s});
        return window && focus && *focus == *window;
    }

    TempDir m_dir;
    QString m_home;
    int m_starts = 0;
    MutterSession m_mutter;
    OwnProcess m_daemon;
    OwnProcess m_app;
    PeerWindow m_peer;
};

QTEST_GUILESS_MAIN(tst_MutterSession)
#include "tst_MutterSession.moc"
