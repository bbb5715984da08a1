#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpSocket>

#include <functional>
#include <optional>

// Raw peers for the server tests: bytes written and read exactly as a client would, so the tests
// see what goes over the wire.
namespace netpeers {

// A failure bound for waits on loopback traffic, not a timing claim.
constexpr int kWaitMs = 5000;

// Runs the event loop until the condition holds or the wait is over.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kWaitMs);

// A certificate for 127.0.0.1 made with openssl in `folder`, which every client of this process
// then trusts alone: the configuration for a server that presents it, or none (`error` says why).
std::optional<QSslConfiguration> trustedServerTls(const QString &folder, QString *error);

// A client that keeps everything the server sends.
class RawClient {
public:
    explicit RawClient(quint16 port);
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes);
    // Everything received so far.
    QByteArray &received() { return m_received; }
    // Until the server has closed; true when it did within the wait.
    bool waitForClose(int timeoutMs = kWaitMs);
    bool waitForBytes(qsizetype count, int timeoutMs = kWaitMs);
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// One full request on a fresh connection; the whole answer up to the server's close.
QByteArray exchange(quint16 port, const QByteArray &request);

QByteArray upgradeRequest(const QByteArray &target, const QByteArray &extraHeaders = {});

// A client frame: masked, as the protocol requires of clients.
QByteArray clientFrame(quint8 opcode, const QByteArray &payload, bool fin = true);

struct Frame {
    quint8 opcode = 0;
    bool fin = false;
    QByteArray payload;
};
// Takes one whole server frame off the front of the buffer, if one is there.
std::optional<Frame> takeFrame(QByteArray &buffer);

} // namespace netpeers
