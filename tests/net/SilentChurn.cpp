#include "SilentChurn.h"

#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netpeers {

namespace {

// A non-blocking connection from `from` to loopback's `port`, under way; -1 when none could be made.
int connectFrom(quint32 from, quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    // The local port is chosen with the destination known, so thousands of reconnections a
    // second do not run out of ports.
    const int one = 1;
    ::setsockopt(socket, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0
        || (::connect(socket, reinterpret_cast<const sockaddr *>(&server), sizeof(server)) != 0
            && errno != EINPROGRESS)) {
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace

SilentChurn::SilentChurn(quint16 port, int count, const QHostAddress &from)
    : m_thread([this, port, count, v4 = from.toIPv4Address()] { run(port, count, v4); })
{
}

SilentChurn::~SilentChurn()
{
    stop();
}

void SilentChurn::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void SilentChurn::run(quint16 port, int count, quint32 from)
{
    std::vector<pollfd> peers(size_t(count), pollfd{-1, POLLIN | POLLRDHUP, 0});
    char discard[4096];
    while (!m_stop) {
        for (pollfd &peer : peers) {
            if (peer.fd < 0)
                peer.fd = connectFrom(from, port);
        }
        if (::poll(peers.data(), peers.size(), 10) <= 0)
            continue;
        for (pollfd &peer : peers) {
            if (peer.fd < 0 || peer.revents == 0)
                continue;
            // Whatever the server sends (a refusal, an alert) is read and dropped; the end of
            // the connection is what counts.
            const ssize_t got = ::recv(peer.fd, discard, sizeof(discard), MSG_DONTWAIT);
            if (got > 0 || (got < 0 && errno == EAGAIN))
                continue;
            ::close(peer.fd);
            peer.fd = -1;
            ++m_cuts;
        }
    }
    for (const pollfd &peer : peers) {
        if (peer.fd >= 0)
            ::close(peer.fd);
    }
}

} // namespace netpeers
