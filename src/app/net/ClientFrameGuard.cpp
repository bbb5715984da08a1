#include "net/ClientFrameGuard.h"

#include <QTcpSocket>

namespace wendlark {

namespace {

constexpr quint8 kMaskBit = 0x80;
constexpr quint8 kFinalBit = 0x80;
// Continuation, text and binary: the frames a message is made of.
constexpr quint8 kLastDataOpcode = 0x2;

} // namespace

ClientFrameGuard::ClientFrameGuard(QTcpSocket *socket) : QObject(socket), m_socket(socket)
{
    // Connected before Qt's reader is, so it runs first on every arrival.
    connect(socket, &QTcpSocket::readyRead, this, &ClientFrameGuard::lookAtNewBytes);
}

void ClientFrameGuard::watch()
{
    if (!m_socket || m_watching)
        return;
    m_watching = true;
    m_seen = m_socket->bytesAvailable();
    // After Qt's reader, whether Qt reads at once or on the next turn: what Qt left behind was
    // all looked at already.
    const auto afterQt = [this] {
        if (m_socket)
            m_seen = m_socket->bytesAvailable();
    };
    connect(m_socket, &QTcpSocket::readyRead, this, afterQt);
    connect(m_socket, &QTcpSocket::readyRead, this, afterQt, Qt::QueuedConnection);
}

void ClientFrameGuard::lookAtNewBytes()
{
    if (!m_watching || m_failed || !m_socket)
        return;
    const qint64 available = m_socket->bytesAvailable();
    if (available <= m_seen)
        return;
    // Payload is only counted: a large frame that trickles in is not copied again on each read.
    if (const quint64 fresh = quint64(available - m_seen); fresh <= m_payloadLeft) {
        m_payloadLeft -= fresh;
        m_seen = available;
        return;
    }
    const QByteArray buffered = m_socket->peek(available);
    const bool fine = feed(QByteArrayView(buffered).sliced(qMin<qint64>(m_seen, buffered.size())));
    m_seen = buffered.size();
    if (!fine)
        emit unmaskedFrameReceived(m_messagesEnded);
}

bool ClientFrameGuard::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (!m_failed && at < bytes.size()) {
        if (m_payloadLeft > 0) {
            const quint64 passed = qMin<quint64>(m_payloadLeft, quint64(bytes.size() - at));
            m_payloadLeft -= passed;
            at += qsizetype(passed);
            continue;
        }
        m_header[size_t(m_headerBytes++)] = quint8(bytes[at++]);
        if (m_headerBytes == 2) {
            if (!(m_header[1] & kMaskBit)) {
                m_failed = true;
                break;
            }
            const quint8 length = m_header[1] & 0x7f;
            m_headerSize = 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + 4;
        }
        if (m_headerBytes < 2 || m_headerBytes < m_headerSize)
            continue;
        if ((m_header[0] & kFinalBit) && (m_header[0] & 0x0f) <= kLastDataOpcode)
            ++m_messagesEnded;
        const quint8 length = m_header[1] & 0x7f;
        if (length < 126) {
            m_payloadLeft = length;
        } else {
            const int lengthBytes = length == 126 ? 2 : 8;
            quint64 value = 0;
            for (int i = 0; i < lengthBytes; ++i)
                value = (value << 8) | m_header[size_t(2 + i)];
            m_payloadLeft = value;
        }
        m_headerBytes = 0;
        m_headerSize = 2;
    }
    return !m_failed;
}

} // namespace wendlark
