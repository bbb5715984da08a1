/*
 * Plays the far end of a Unix-socket connection on a thread of its own. The constructor binds and
 * listens, and serve starts a thread that accepts one client, may wait for the client's first
 * line, writes the chunks, then either shuts the connection down or collects until the client
 * closes. write and closeConnection act from the test's thread on the descriptor the thread
 * publishes through an atomic, and m_done marks that the thread has finished. Received bytes are
 * shared under a mutex.
 */
#include "ScriptedPeer.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wendlark::test {

namespace {

bool sendAll(int fd, QByteArrayView bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed client into an error return instead of a SIGPIPE
        // that would kill the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

ScriptedPeer::ScriptedPeer(const QString &path) : m_path(QFile::encodeName(path))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below includes the terminating NUL, so a path of exactly sizeof(sun_path) bytes is
    // refused and isListening stays false.
    if (size_t(m_path.size()) >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    m_listenFd = fd;
}

ScriptedPeer::~ScriptedPeer()
{
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR); // wakes a pending accept
    if (m_connectionFd >= 0)
        ::shutdown(m_connectionFd, SHUT_RDWR);
    // The shutdowns above must come first: they make a blocked accept or read return, so the join
    // cannot hang.
    if (m_thread.joinable())
        m_thread.join();
    if (m_connectionFd >= 0)
        ::close(m_connectionFd);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.constData());
    }
}

void ScriptedPeer::serve(const QList<QByteArray> &chunks, bool closeAfter, bool afterRequest)
{
    m_thread = std::thread(
        [this, chunks, closeAfter, afterRequest] { run(chunks, closeAfter, afterRequest); });
}

void ScriptedPeer::run(QList<QByteArray> chunks, bool closeAfter, bool afterRequest)
{
    int fd;
    do {
        fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A failed accept, such as one woken by the destructor's shutdown, still sets m_done so
    // waiters stop spinning.
    if (fd < 0) {
        m_done = true;
        return;
    }
    m_connectionFd = fd;
    if (afterRequest)
        collect(fd, true);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // The 50 ms pause keeps three chunks as three separate reads on the client's side.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!sendAll(fd, chunks[i]))
            break;
    }
    if (closeAfter)
        ::shutdown(fd, SHUT_RDWR);
    else
        collect(fd, false);
    m_done = true;
}

void ScriptedPeer::collect(int fd, bool untilLine)
{
    char buffer[65536];
    for (;;) {
        // The line check comes before each read, so the thread stops as soon as a whole request
        // has arrived instead of blocking for more.
        if (untilLine) {
            const std::lock_guard lock(m_mutex);
            if (m_received.contains('\n'))
                return;
        }
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        const std::lock_guard lock(m_mutex);
        m_received.append(buffer, n);
    }
}

bool ScriptedPeer::write(QByteArrayView bytes)
{
    // Waits until the thread has accepted or given up, since the connection descriptor is set only
    // by the thread.
    if (!QTest::qWaitFor([this] { return m_connectionFd >= 0 || m_done; }, 10000))
        return false;
    return m_connectionFd >= 0 && sendAll(m_connectionFd, bytes);
}

void ScriptedPeer::closeConnection()
{
    (void)QTest::qWaitFor([this] { return m_connectionFd >= 0 || m_done; }, 10000);
    if (m_connectionFd >= 0)
        ::shutdown(m_connectionFd, SHUT_RDWR);
}

bool ScriptedPeer::waitDone(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_done.load(); }, timeoutMs);
}

QByteArray ScriptedPeer::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace wendlark::test
