/*
 * Decides for each start of the application whether it becomes the running instance or hands its
 * request to the one already running, over a local socket whose path comes from the start's place.
 * socketPath and placeOf compute that path. claim and ask hold a lock file beside it, so that
 * finding no instance and then listening or launching one is a single step among concurrent
 * starts. askRunningInstance is the client side: one request line out, one answer line back.
 * listen and reply are the server side: they answer each line with the handler's answer and then
 * close.
 */
#include "shell/SingleInstance.h"

#include "protocol/DaemonPaths.h"
#include "shell/LaunchOverrides.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "com.wendlark.SingleInstance", QtInfoMsg)

// Between tries to reach an instance that was just launched.
constexpr int launchPollMs = 100;

QString inFolder(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

// Whether the path, in the file system's encoding, is short enough for a local socket address; an
// empty path never fits.
bool fits(const QString &path)
{
    return !path.isEmpty() && DaemonPaths::socketPathFits(QFile::encodeName(path));
}

} // namespace

QString SingleInstance::displayKey(const QString &display)
{
    // Keeps everything up to the display number and drops a trailing screen number: ":1.0" becomes
    // ":1" and "host:0.1" becomes "host:0". A name with no such suffix, such as a Wayland one, is
    // returned unchanged.
    static const QRegularExpression screen(QStringLiteral("^(.*:\\d+)\\.\\d+$"));
    const QRegularExpressionMatch match = screen.match(display);
    return match.hasMatch() ? match.captured(1) : display;
}

QString SingleInstance::socketPath(const Place &place)
{
    // Any difference in uid, display key, settings folder or socket override changes the key; only
    // the first 16 hex characters of its SHA-1 digest go into the file name.
    const QString key = QString::number(place.uid) + u'\n' + displayKey(place.display) + u'\n'
                      + place.settingsDir + u'\n' + place.socketOverride;
    const QString name =
        QStringLiteral("wendlark-%1.instance")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)));
    // With an override, the socket goes into the override's folder when that path fits. Otherwise,
    // and without an override, the user folder is tried, and the result is empty when neither
    // gives a fitting path.
    if (!place.socketOverride.isEmpty()) {
        const QString beside = inFolder(QFileInfo(place.socketOverride).absolutePath(), name);
        if (fits(beside))
            return beside;
    }
    const QString own = inFolder(place.userFolder, name);
    return fits(own) ? own : QString();
}

SingleInstance::Place SingleInstance::placeOf(const LaunchOverrides &overrides,
                                              const QProcessEnvironment &environment)
{
    Place place;
    place.display = environment.value(QStringLiteral("DISPLAY"));
    if (place.display.isEmpty())
        place.display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    place.settingsDir = overrides.settingsDir;
    place.socketOverride = overrides.socketPath;
    if (const DaemonPaths paths = DaemonPaths::forCurrentUser(); paths.isUsable())
        place.userFolder = paths.directory;
    place.uid = ::getuid();
    return place;
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(const ControlRequest &request)
{
    // Without a socket path nothing is asked and nothing listens: the start acts as the only
    // instance.
    if (m_socketPath.isEmpty()) {
        qCWarning(lcInstance, "No folder for the instance socket: this start runs alone");
        return Claim::first;
    }
    // Between finding no instance and listening, another start would find none either.
    QLockFile turn(m_socketPath + QStringLiteral(".lock"));
    // Waits up to 12 s, the connect timeout plus one answer timeout. The lock is released only
    // when `turn` goes out of scope, so it is still held through listen().
    if (!turn.tryLock(connectTimeoutMs + answerTimeoutMs))
        qCWarning(lcInstance, "Another start holds the instance lock; going on without it");
    const Claim claim = askRunningInstance(request);
    if (claim == Claim::first)
        listen();
    return claim;
}

SingleInstance::Claim SingleInstance::ask(const ControlRequest &request, const Launch &launch)
{
    if (m_socketPath.isEmpty())
        return Claim::notStarted;
    {
        // Held while none is found and one is started: an instance that is starting now either
        // listens before this start looks, or waits for the lock and finds the one started here.
        QLockFile turn(m_socketPath + QStringLiteral(".lock"));
        if (!turn.tryLock(connectTimeoutMs + answerTimeoutMs))
            qCWarning(lcInstance, "Another start holds the instance lock; going on without it");
        const Claim claim = askRunningInstance(request);
        if (claim != Claim::first)
            return claim;
        if (!launch.start)
            return Claim::absent;
        if (!launch.start())
            return Claim::notStarted;
    }
    // The lock has been released here, so the launched instance can take it for its own claim. Its
    // socket is then polled every 100 ms until it answers, the launched process ends, or 10 s
    // pass.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < launchTimeoutMs) {
        if (launch.ended && launch.ended())
            return Claim::notStarted;
        QThread::msleep(launchPollMs);
        const Claim claim = askRunningInstance(request);
        if (claim != Claim::first)
            return claim;
    }
    return Claim::notStarted;
}

QString SingleInstance::logPath() const
{
    if (m_socketPath.isEmpty())
        return {};
    QString path = m_socketPath;
    // Only a trailing ".instance" is replaced: "dir/wendlark-abc.instance" gives
    // "dir/wendlark-abc.log".
    path.replace(QRegularExpression(QStringLiteral("\\.instance$")), QString());
    return path + QStringLiteral(".log");
}

void SingleInstance::setHandler(std::function<ControlAnswer(const ControlRequest &)> handler)
{
    m_handler = std::move(handler);
}

SingleInstance::Claim SingleInstance::askRunningInstance(const ControlRequest &request)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    // Refused or absent: no instance, or the socket of one that crashed.
    if (!socket.waitForConnected(connectTimeoutMs))
        return Claim::first;
    socket.write(request.encode() + '\n');
    socket.flush();
    // Waits until a whole answer line is buffered; each wait may take up to answerTimeoutMs. A
    // timeout or an undecodable line counts as unanswered.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return Claim::unanswered;
    }
    const std::optional<ControlAnswer> answer = ControlAnswer::decode(socket.readLine().trimmed());
    if (!answer)
        return Claim::unanswered;
    m_answer = *answer;
    return Claim::handedOver;
}

void SingleInstance::listen()
{
    // Removes a socket file left at the path, such as one from an instance that crashed, so that
    // listen() can bind the name again.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure the process still runs as the first instance, but later starts cannot reach it.
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcInstance, "Cannot listen for later starts: %s", qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { reply(socket); });
        }
    });
}

void SingleInstance::reply(QLocalSocket *socket)
{
    // A request may arrive in pieces. Without a full line, reply() waits for the next readyRead,
    // but it drops a peer that has buffered more than maxRequestLength bytes without a newline.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestLength)
            socket->abort();
        return;
    }
    const std::optional<ControlRequest> request = ControlRequest::decode(
        socket->readLine(maxRequestLength + 1).trimmed());
    if (!request) {
        socket->abort();
        return;
    }
    const ControlAnswer answer = m_handler ? m_handler(*request)
                                           : ControlAnswer{
                                               false, QStringLiteral("Wendlark is still starting"), {}};
    // disconnectFromServer lets the answer line be written before the socket closes; the
    // disconnect then deletes the socket.
    socket->write(answer.encode() + '\n');
    socket->disconnectFromServer();
}

} // namespace wendlark
