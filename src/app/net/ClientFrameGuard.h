#pragma once

#include <QObject>
#include <QPointer>

#include <array>

class QTcpSocket;

namespace wendlark {

// Reads the frame headers a WebSocket client sends, beside Qt's own reader, for the one rule Qt
// does not keep on a server: every client frame must be masked. Qt reads the same socket, so the
// guard looks at each byte before Qt takes it (its slot comes first) and learns after Qt's turn how
// much Qt left in the socket's buffer, all of which it has already looked at.
class ClientFrameGuard : public QObject {
    Q_OBJECT

public:
    // A child of the socket; it looks at nothing until watch().
    explicit ClientFrameGuard(QTcpSocket *socket);

    // From now on the socket carries frames: everything it buffered so far was the handshake's.
    // Call once Qt's WebSocket reads the socket, so that the guard's second look follows Qt's.
    void watch();

    // Feeds bytes of the client's stream in order; false from the first unmasked frame on.
    bool feed(QByteArrayView bytes);

    // Whole messages (their last frames) the client sent before the first unmasked frame.
    quint64 messagesBefore() const { return m_messagesEnded; }

signals:
    // Qt has not necessarily read the frames before it yet: see messagesBefore().
    void unmaskedFrameReceived(quint64 messagesBefore);

private:
    void lookAtNewBytes();

    QPointer<QTcpSocket> m_socket;
    bool m_watching = false;
    bool m_failed = false;
    // Bytes at the front of the socket's buffer that were already fed.
    qint64 m_seen = 0;
    // The frame header being read: its bytes so far and how many it has in all.
    std::array<quint8, 14> m_header{};
    int m_headerBytes = 0;
    int m_headerSize = 2;
    // Payload bytes of the current frame still to pass.
    quint64 m_payloadLeft = 0;
    quint64 m_messagesEnded = 0;
};

} // namespace wendlark
