#pragma once

#include "PeerWindow.h"
#include "TestDirs.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace wendlark::test {

// What the tests of the real application on a layer-shell compositor share: the application in a
// home of its own beside a native window of another application (the peer), the test's own daemon
// and input program, each started and ended by the test; and the keys typed after the terminal's
// context menu closed, checked alike on each compositor. The compositor is the test's own.
class LayerShellPanelTest : public QObject {
public:
    // The peer's colour (Qt::darkCyan).
    static inline const QColor peerColour = QColor(0, 128, 128);

    // The rows of `peerArea` whose first columns all show something other than the peer, which
    // lies beneath them (its far side shows in the same row): the pill above the native window.
    static QList<int> pillRows(const QImage &shot, const QRect &peerArea);
    // The middle one of those rows, or -1 where the pill does not show.
    static int pillMiddle(const QImage &shot, const QRect &peerArea);

protected:
    using AsUser = QStringList (*)(const QStringList &command);
    using GiveToUser = bool (*)(const QString &path);

    // `compositor` names the lines typed into the shell and what is kept for a failure's reader.
    // The application, its daemon and its home are the compositor's user's (`asUser`, `give`).
    LayerShellPanelTest(QString compositor, QSize screen, AsUser asUser, GiveToUser give);

    // For a client of the compositor, from the test's own environment.
    virtual QProcessEnvironment clientEnvironment() const = 0;
    // What the output shows now; null when it failed.
    virtual QImage screenshot() const = 0;
    virtual QProcessEnvironment appEnvironment() const = 0;
    // The keys that reached the peer, as the test counts them.
    virtual int peerKeys() const { return m_peer.keyCount(); }

    // The home folder, given to the compositor's user, whom alone it lets in.
    bool makeHome();
    // The input program, run as `command`, once it told it is ready.
    bool startInput(const QStringList &command);
    // The test's daemon, as the application's user, so the test ends it: one the application
    // started would outlive it.
    bool startDaemon();
    // The peer over `area` on the compositor, once: whether it shows.
    bool startPeerOnce(const QRect &area, int timeoutMs);
    bool startApp() { return startApp(appEnvironment()); }
    bool startApp(const QProcessEnvironment &env);
    // Ends what this started, the application's log kept among the artifacts as `log` for a
    // failure's reader.
    void endAll(const QString &log);

    // The compositor's name, as the lines typed and the artifacts kept name it.
    const QString &compositorName() const { return m_compositor; }
    // The whole output, from its origin.
    QRect outputArea() const { return QRect(QPoint(), m_screen); }
    QString socketPath() const { return m_home + QStringLiteral("/d.sock"); }
    QString appLog() const { return m_dir.file(QStringLiteral("app.log")); }

    // `wendlark --toggle` with the application's environment, run to its end.
    bool toggle();
    bool tell(const QString &command);
    bool type(const QString &text) { return tell(QStringLiteral("type ") + text); }
    bool chord(const QString &keys) { return tell(QStringLiteral("chord ") + keys); }
    bool pointer(const QString &action, QPoint at);
    bool pointerTo(QPoint at) { return pointer(QStringLiteral("move"), at); }
    // The marker: a key that reaches the peer, typed until one does.
    bool peerGetsKeys(int before);
    // The shell may still be starting: a line is typed again until the file `name` in the home
    // holds what it wrote.
    void typeIntoShell(const QString &name);

    // The open panel covers a point of the output's left half, above the middle (where the
    // pointer may rest, and a screenshot show its image) and beyond the pill's reach.
    bool panelShown(const QImage &shot) const;

    // The launch splash's window, 640 by 440, centred on the output.
    QRect splashWindow() const;
    // A point at the splash's right, well inside its canvas and beyond the open panel's reach of
    // the output's left half, shows something other than the peer.
    bool splashShown(const QImage &shot) const;
    // The application started with its whole animation while the peer, covering the output, has
    // the keyboard: the splash shows while the peer keeps it, keys typed then reach the peer, and
    // with the pointer resting over the splash at the place of the pill's rows (as the splash's own
    // coordinates count them) the panel stays closed when the splash ends, the peer keeping the
    // keys.
    void checkTheSplashTakesNeitherKeysNorThePillsPointer();

    // The terminal's menu opened with a right click into the open panel and closed with Escape:
    // with the panel left open, every key typed at once lands in its shell; closed, nothing typed
    // runs there (shown by a line typed into the panel opened again). The peer has the keyboard
    // at the start.
    void checkKeysAfterTheTerminalsMenuClosed(bool closeThePanel);
    // Its table: the panel left open, and closed.
    static void addTerminalsMenuRows();

    TempDir m_dir;
    QString m_home;
    QProcess m_app;
    QProcess m_input;
    QProcess m_daemon;
    PeerWindow m_peer;

private:
    QString m_compositor;
    QSize m_screen;
    AsUser m_asUser;
    GiveToUser m_give;
    bool m_peerStarted = false;
};

} // namespace wendlark::test
