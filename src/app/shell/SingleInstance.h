#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace wendlark {

struct LaunchOverrides;

// One running application per user, display and set of places: the first start listens on a local
// socket named after them; a later start finds it, asks it to show its panel (or, for --toggle,
// to show or hide it) and ends. A start
// whose places are overridden (a test's own socket and settings folder) has an instance of its
// own, so applications of separate tests never see each other.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // What names an instance.
    struct Place {
        // The display the application shows on ($DISPLAY, else $WAYLAND_DISPLAY).
        QString display;
        // LaunchOverrides' settings folder and daemon socket; empty for the product's own.
        QString settingsDir;
        QString socketOverride;
        // The user's private runtime folder (the daemon's), where no one else can reach the
        // socket or put one of their own; empty when there is none.
        QString userFolder;
        uint uid = 0;
    };

    // How long a later start waits for the running one: to accept, and to answer.
    static constexpr int connectTimeoutMs = 2000;
    static constexpr int answerTimeoutMs = 10000;
    // The requests and their answers, each a line.
    static constexpr char showRequest[] = "show";
    static constexpr char shownAnswer[] = "shown";
    static constexpr char toggleRequest[] = "toggle";
    static constexpr char toggledAnswer[] = "toggled";

    // What a later start asks of the running instance.
    enum class Request { show, toggle };

    // The socket of an instance: beside an overridden daemon socket (when the path fits a socket
    // address), else in the user's folder, named by a digest of the whole place. Empty when there
    // is no folder for it.
    static QString socketPath(const Place &place);
    // The X display without its screen (":1.0" and ":1" are one display).
    static QString displayKey(const QString &display);
    // This process's place.
    static Place placeOf(const LaunchOverrides &overrides,
                         const QProcessEnvironment &environment =
                             QProcessEnvironment::systemEnvironment());

    enum class Claim {
        // No other instance runs: this one listens now (or runs alone when it cannot).
        first,
        // The running instance did what was asked: this start is done.
        handedOver,
        // An instance accepted the request but did not answer in time.
        unanswered,
    };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Asks a running instance to show its panel (or to toggle it), or becomes the running
    // instance. A socket left by an instance that crashed is replaced. Starts that claim at the
    // same time take turns.
    Claim claim(Request request = Request::show);

signals:
    // A later start asked for the panel.
    void showRequested();
    // A later start asked to show the panel, or to hide it when it shows.
    void toggleRequested();

private:
    Claim askRunningInstance(Request request);
    void listen();
    void answer(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

} // namespace wendlark
