#pragma once

#include "shell/ControlRequest.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace wendlark {

struct LaunchOverrides;

// One running application per user, display and set of places: the first start listens on a local
// socket named after them; a later start finds it, hands it its request (show the panel, a new
// tab, the list of tabs...), prints the answer and ends. A start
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
    // How long a request whose start had to launch the instance waits for it to listen.
    static constexpr int launchTimeoutMs = 10000;
    // A request is one line of JSON; a longer line is no request of ours.
    static constexpr qint64 maxRequestLength = 1 << 20;

    // The socket of an instance: beside an overridden daemon socket (when the path fits a socket
    // address), else in the user's folder, named by a digest of the whole place. Empty when there
    // is no folder for it.
    static QString socketPath(const Place &place);
    // The X display without its screen (":1.0" and ":1" are one display).
    static QString displayKey(const QString &display);
    // This process's place.
    static Place placeOf(const LaunchOverrides &overrides, const QProcessEnvironment &environment =
                                                               QProcessEnvironment::systemEnvironment());

    enum class Claim {
        // No other instance runs: this one listens now (or runs alone when it cannot).
        first,
        // The running instance did what was asked: this start is done.
        handedOver,
        // An instance accepted the request but did not answer in time.
        unanswered,
        // No instance runs, and none was to be started.
        absent,
        // No instance ran, and the one started for the request ended, or did not listen within
        // launchTimeoutMs, or could not start.
        notStarted,
    };

    // How ask() starts an instance when none runs: `start` starts one apart from this process
    // (false when it could not); `ended` says whether that one has ended since.
    struct Launch {
        std::function<bool()> start;
        std::function<bool()> ended;
    };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Hands `request` to a running instance, or becomes the running instance. A socket left by
    // an instance that crashed is replaced. Starts that claim at the same time take turns.
    Claim claim(const ControlRequest &request = {});
    // Hands `request` to a running instance; with none, starts one (`launch`) and hands it the
    // request once it listens. Never becomes the instance itself. Without `launch.start`, nothing
    // is started.
    Claim ask(const ControlRequest &request, const Launch &launch);
    // The log of an instance started apart: beside its socket.
    QString logPath() const;
    // What the running instance answered a request that was handed over.
    const ControlAnswer &answer() const { return m_answer; }

    // Carries out what later starts ask; the answer goes back to them. Unset, every request is
    // refused.
    void setHandler(std::function<ControlAnswer(const ControlRequest &)> handler);

private:
    Claim askRunningInstance(const ControlRequest &request);
    void listen();
    void reply(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    ControlAnswer m_answer;
    std::function<ControlAnswer(const ControlRequest &)> m_handler;
};

} // namespace wendlark
