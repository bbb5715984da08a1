#include "services/DaemonClient.h"

#include "protocol/ClientMessage.h"
#include "protocol/DaemonPaths.h"
#include "protocol/Protocol.h"
#include "protocol/ServerMessage.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wendlark {

namespace {

constexpr size_t readSize = 65536;
// While the main thread leaves too much untaken, the loop reads one such share when this long has
// passed without it taking any: well inside the daemon's patience, however long the window is held.
constexpr std::chrono::milliseconds slowWindowRead{protocol::stallLimitMs / 10};
// How long one turn of the event loop goes on taking what the daemon sent before it gives way: a
// flooding tab then holds another tab's echo, or a frame, for about this long.
constexpr std::chrono::microseconds drainTurn{4000};
constexpr int maxListingReads = 100;
constexpr timeval listingReadTimeout{DaemonClient::listingReadTimeoutMs / 1000,
                                     DaemonClient::listingReadTimeoutMs % 1000 * 1000};

// 0 when the peer runs as our own user, else the errno that refuses it.
int peerCredentialError(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return errno;
    return credentials.uid == ::geteuid() ? 0 : EACCES;
}

// The listing's receive time-out, removed again on every way out so the read loop that follows
// blocks for as long as the daemon stays quiet. Follows the client's descriptor, which the
// listing may close.
class ListingTimeout {
public:
    explicit ListingTimeout(const int &fd) : m_fd(fd) { set(listingReadTimeout); }
    ~ListingTimeout() { set(timeval{0, 0}); }
    ListingTimeout(const ListingTimeout &) = delete;
    ListingTimeout &operator=(const ListingTimeout &) = delete;

private:
    void set(timeval value)
    {
        if (m_fd >= 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
    }
    const int &m_fd;
};

} // namespace

DaemonClient::DaemonClient(QObject *parent)
    : QObject(parent)
    , m_writeNotifier(new QSocketNotifier(QSocketNotifier::Write, this))
{
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        if (drainSendQueue() != 0)
            loseConnection();
    });
}

DaemonClient::~DaemonClient()
{
    closeSocket();
}

std::optional<DaemonError> DaemonClient::connect(const QString &path, bool startReading)
{
    if (m_state != State::disconnected)
        return std::nullopt;
    // A connection whose end was reported still holds its socket until now.
    closeSocket();

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return DaemonError::socketFailed(errno);
    const QByteArray encoded = QFile::encodeName(path);
    if (!DaemonPaths::socketPathFits(encoded)) {
        ::close(fd);
        return DaemonError::pathTooLong();
    }
    // An empty path would name an abstract socket, which any user may bind.
    if (encoded.isEmpty()) {
        ::close(fd);
        return DaemonError::connectFailed(ENOENT);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        return DaemonError::connectFailed(error);
    }
    if (const int error = peerCredentialError(fd)) {
        ::close(fd);
        return DaemonError::connectFailed(error);
    }

    m_socketFd = fd;
    m_writeNotifier->setSocket(fd);
    m_state = State::connected;
    ++m_connection;
    m_readControl = std::make_shared<ReadLoopControl>();
    m_readBuffer = LineBuffer(maxLineLength);
    m_overflowed = false;
    if (startReading)
        startReadLoop();
    return std::nullopt;
}

void DaemonClient::disconnect()
{
    closeSocket();
    m_state = State::disconnected;
}

void DaemonClient::closeSocket()
{
    {
        // Under the lock, so a loop about to wait for the main thread sees it.
        const std::lock_guard lock(m_readControl->inboxMutex);
        m_readControl->stopReading = true;
    }
    m_readControl->inboxShrank.notify_one();
    // Nothing waits on a daemon that does not read: quitting or reconnecting drops what is left.
    m_writeNotifier->setEnabled(false);
    m_writeNotifier->setSocket(-1);
    m_sendQueue.clear();
    m_sentOfFirst = 0;
    m_queuedBytes = 0;
    if (m_socketFd >= 0) {
        // Closing alone would not wake the loop: it reads a duplicate that keeps the socket open.
        ::shutdown(m_socketFd, SHUT_RDWR);
        ::close(m_socketFd);
        m_socketFd = -1;
    }
    if (m_readThread.joinable())
        m_readThread.join();
}

std::optional<DaemonError> DaemonClient::sendCreateSession(const QString &id,
                                                           const QMap<QString, QString> &env)
{
    return write(ClientMessage::createSession(id, env));
}

std::optional<DaemonError> DaemonClient::sendResize(const QString &sessionId, qint64 cols, qint64 rows)
{
    return write(ClientMessage::resize(sessionId, cols, rows));
}

std::optional<DaemonError> DaemonClient::sendInput(const QString &sessionId, const QByteArray &data)
{
    return write(ClientMessage::input(sessionId, data));
}

std::optional<DaemonError> DaemonClient::sendClose(const QString &sessionId)
{
    return write(ClientMessage::close(sessionId));
}

std::optional<DaemonError> DaemonClient::sendListSessions()
{
    return write(ClientMessage::listSessions());
}

std::optional<DaemonError> DaemonClient::write(const ClientMessage &message)
{
    if (m_socketFd < 0)
        return DaemonError::notConnected();
    const QByteArray line = message.encode();
    if (m_queuedBytes + line.size() > maxQueuedBytes) {
        // The daemon has stopped taking input; holding more would only grow without end.
        loseConnection();
        return DaemonError::writeFailed(ENOBUFS);
    }
    m_sendQueue.push_back(line);
    m_queuedBytes += line.size();
    // Lines already waiting go first; the notifier sends this one after them.
    if (m_sendQueue.size() > 1)
        return std::nullopt;
    if (const int error = drainSendQueue()) {
        // The daemon may hold part of a line; anything sent after it would be misread.
        loseConnection();
        return DaemonError::writeFailed(error);
    }
    return std::nullopt;
}

int DaemonClient::drainSendQueue()
{
    while (!m_sendQueue.empty()) {
        const QByteArray &line = m_sendQueue.front();
        // Per call, not O_NONBLOCK on the socket: the read loop's duplicate shares the flags and
        // must go on blocking in its reads.
        const ssize_t n = ::send(m_socketFd, line.constData() + m_sentOfFirst,
                                 size_t(line.size() - m_sentOfFirst), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0)
            return errno;
        m_sentOfFirst += n;
        m_queuedBytes -= n;
        if (m_sentOfFirst == line.size()) {
            m_sendQueue.pop_front();
            m_sentOfFirst = 0;
        }
    }
    m_writeNotifier->setEnabled(!m_sendQueue.empty());
    return 0;
}

void DaemonClient::loseConnection()
{
    const quint64 connection = m_connection;
    disconnect();
    // A running read loop reports the end as well; the notice is given once either way.
    QMetaObject::invokeMethod(
        this, [this, connection] { endOfStream(connection); }, Qt::QueuedConnection);
}

bool DaemonClient::flushSendQueue(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_sendQueue.empty()) {
        pollfd writable{m_socketFd, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || drainSendQueue() != 0)
            return false;
    }
    return true;
}

DaemonClient::SessionListResult DaemonClient::requestSessionList()
{
    if (auto error = write(ClientMessage::listSessions()))
        return {{}, error};
    // The request must reach the daemon before its answer can be read.
    if (!flushSendQueue(listingReadTimeoutMs)) {
        disconnect();
        return {{}, DaemonError::disconnected()};
    }

    const ListingTimeout timeout(m_socketFd);
    LineBuffer lines(maxLineLength);
    const auto buffer = std::make_unique<char[]>(readSize);
    for (int reads = 0; reads < maxListingReads;) {
        const ssize_t n = ::read(m_socketFd, buffer.get(), readSize);
        if (n < 0 && errno == EINTR)
            continue;
        ++reads;
        // A time-out (EAGAIN) counts as the end of the stream.
        if (n <= 0)
            return {{}, DaemonError::disconnected()};
        lines.append(QByteArrayView(buffer.get(), n));
        bool sawLine = false;
        while (auto line = lines.takeLine()) {
            sawLine = true;
            const auto message = ServerMessage::decode(*line);
            if (message && message->type == protocol::type::sessionList && message->sessions) {
                m_readBuffer.append(lines.pending());
                return {*message->sessions, std::nullopt};
            }
        }
        if (lines.overflowed()) {
            disconnect();
            return {{}, DaemonError::disconnected()};
        }
        if (!sawLine)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {{}, DaemonError::disconnected()};
}

void DaemonClient::startReadLoopIfNeeded()
{
    if (m_socketFd >= 0 && !m_readControl->stopReading)
        startReadLoop();
}

void DaemonClient::startReadLoop()
{
    if (m_readThread.joinable()) {
        // Two readers would split the stream between them.
        if (!m_readControl->finished)
            return;
        m_readThread.join();
    }
    const quint64 connection = m_connection;
    // Lines that arrived behind the session list are handled as soon as the loop runs.
    if (!m_readBuffer.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, connection] { processRead(connection, QByteArray()); }, Qt::QueuedConnection);
    }
    // The loop owns a duplicate, so it never reads a descriptor number that disconnect() has
    // closed and that may already belong to another connection.
    const int fd = ::fcntl(m_socketFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        QMetaObject::invokeMethod(
            this, [this, connection] { endOfStream(connection); }, Qt::QueuedConnection);
        return;
    }
    const std::shared_ptr<ReadLoopControl> control = m_readControl;
    control->finished = false;
    // The destructor joins this thread before the QObject goes away, so posting to the client
    // from the thread is safe while the pointer is set.
    const QPointer<DaemonClient> client(this);
    m_readThread = std::thread([fd, control, client, connection] {
        const auto buffer = std::make_unique<char[]>(readSize);
        while (!control->stopReading && client) {
            {
                std::unique_lock lock(control->inboxMutex);
                control->inboxShrank.wait_for(lock, slowWindowRead, [&] {
                    return control->inboxBytes < maxUntakenBytes || control->stopReading;
                });
            }
            if (control->stopReading)
                break;
            const ssize_t n = ::read(fd, buffer.get(), readSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bool post = false;
            {
                const std::lock_guard lock(control->inboxMutex);
                control->inbox.emplace_back(buffer.get(), qsizetype(n));
                control->inboxBytes += n;
                post = !std::exchange(control->drainPosted, true);
            }
            if (!post)
                continue;
            if (DaemonClient *target = client.data()) {
                QMetaObject::invokeMethod(
                    target, [target, connection, control] { target->drainInbox(connection, control); },
                    Qt::QueuedConnection);
            }
        }
        ::close(fd);
        if (DaemonClient *target = client.data()) {
            QMetaObject::invokeMethod(
                target, [target, connection] { target->endOfStream(connection); }, Qt::QueuedConnection);
        }
        control->finished = true;
    });
}

std::optional<QByteArray> DaemonClient::ReadLoopControl::take()
{
    const std::lock_guard lock(inboxMutex);
    if (inbox.empty()) {
        drainPosted = false;
        return std::nullopt;
    }
    QByteArray chunk = std::move(inbox.front());
    inbox.pop_front();
    const bool wasFull = inboxBytes >= maxUntakenBytes;
    inboxBytes -= chunk.size();
    if (wasFull && inboxBytes < maxUntakenBytes)
        inboxShrank.notify_one();
    return chunk;
}

void DaemonClient::drainInbox(quint64 connection, const std::shared_ptr<ReadLoopControl> &control)
{
    const auto giveWayAt = std::chrono::steady_clock::now() + drainTurn;
    const QPointer<DaemonClient> self(this);
    for (;;) {
        const std::optional<QByteArray> chunk = control->take();
        if (!chunk)
            return;
        processRead(connection, *chunk);
        if (!self)
            return;
        if (std::chrono::steady_clock::now() >= giveWayAt)
            break;
    }
    // Behind whatever else waits, so a flood does not starve other work. The drain stays posted,
    // so the loop does not post another.
    QMetaObject::invokeMethod(
        this, [this, connection, control] { drainInbox(connection, control); }, Qt::QueuedConnection);
}

void DaemonClient::processRead(quint64 connection, const QByteArray &data)
{
    if (connection != m_connection || m_overflowed)
        return;
    m_readBuffer.append(data);
    const QPointer<DaemonClient> self(this);
    while (auto line = m_readBuffer.takeLine()) {
        if (const auto message = ServerMessage::decode(*line))
            dispatch(*message);
        // A receiver may have closed its tab, and this client with it, or connected anew.
        if (!self || connection != m_connection)
            return;
    }
    if (m_readBuffer.overflowed()) {
        m_overflowed = true;
        m_readBuffer = LineBuffer(maxLineLength);
        // The loop then ends and reports the end like any other.
        disconnect();
    }
}

void DaemonClient::dispatch(const ServerMessage &message)
{
    if (message.type == protocol::type::sessionOutput && message.id && message.data)
        emit onOutput(*message.id, *message.data);
    else if (message.type == protocol::type::sessionClosed && message.id)
        emit onSessionClosed(*message.id, message.exitCode);
    else if (message.type == protocol::type::sessionDirectory && message.id && message.directory)
        emit onDirectory(*message.id, *message.directory);
    else if (message.type == protocol::type::sessionForeground && message.id && message.pid
             && message.echo)
        emit foregroundChanged(*message.id, *message.pid, message.program.value_or(QString()),
                               *message.echo, message.canonical.value_or(true));
    else if (message.type == protocol::type::sessionList && message.sessions)
        emit onSessionList(*message.sessions);
}

void DaemonClient::endOfStream(quint64 connection)
{
    if (connection != m_connection)
        return;
    // Shares the loop read but the event queue has not reached yet come before the end.
    const std::shared_ptr<ReadLoopControl> control = m_readControl;
    const QPointer<DaemonClient> self(this);
    while (const std::optional<QByteArray> chunk = control->take()) {
        processRead(connection, *chunk);
        if (!self || connection != m_connection)
            return;
    }
    // One turn later, so that a drain already queued (now empty) runs first.
    QMetaObject::invokeMethod(
        this,
        [this, connection] {
        if (connection != m_connection || connection == m_endReported)
            return;
        m_endReported = connection;
        m_state = State::disconnected;
        emit onDisconnected();
        },
        Qt::QueuedConnection);
}

} // namespace wendlark
