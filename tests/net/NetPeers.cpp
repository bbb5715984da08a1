/*
 * Raw network peers for the server tests. waitUntil spins the event loop, and the other waits
 * build on it. RawClient gathers every byte the server sends through readyRead, and exchange uses
 * it for a single request. clientFrame and takeFrame encode client WebSocket frames and decode
 * server ones. trustedServerTls creates a certificate with openssl and replaces the process's
 * default TLS configuration.
 */
#include "NetPeers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QtEndian>

namespace netpeers {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so a condition that already holds returns true
    // even with a zero timeout.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Events are processed in slices of at most 10 ms, so socket signals such as readyRead are
        // delivered while the wait polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::optional<QSslConfiguration> trustedServerTls(const QString &folder, QString *error)
{
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // A timeout after 30 s or a nonzero exit both report openssl's standard error through error.
    if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0) {
        *error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return std::nullopt;
    }
    const auto chain = QSslCertificate::fromPath(cert);
    QFile keyFile(key);
    // The file must hold exactly one certificate; an empty or multi-certificate chain counts as
    // failure.
    if (chain.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("openssl made no certificate");
        return std::nullopt;
    }
    const QSslKey privateKey(&keyFile, QSsl::Ec);
    if (privateKey.isNull()) {
        *error = QStringLiteral("openssl made no key");
        return std::nullopt;
    }
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the CA list, so the generated certificate becomes the only
    // authority trusted.
    client.setCaCertificates(chain);
    // The new default applies to every later socket in the process, and that is how clients come
    // to trust the server.
    QSslConfiguration::setDefaultConfiguration(client);
    QSslConfiguration server = client;
    server.setLocalCertificateChain(chain);
    server.setPrivateKey(privateKey);
    return server;
}

RawClient::RawClient(quint16 port)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                     [this] { m_received += m_socket.readAll(); });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // A failed connection is not reported here: the wait simply ends after kWaitMs, and callers
    // check connected().
    waitUntil([this] { return connected(); });
}

void RawClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

bool RawClient::waitForClose(int timeoutMs)
{
    return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                     timeoutMs);
}

bool RawClient::waitForBytes(qsizetype count, int timeoutMs)
{
    // Counts every byte received since construction, not only those received since the previous
    // call.
    return waitUntil([&] { return m_received.size() >= count; }, timeoutMs);
}

QByteArray exchange(quint16 port, const QByteArray &request)
{
    RawClient client(port);
    client.send(request);
    // The result of waitForClose is ignored, so on a timeout the answer may be partial.
    client.waitForClose();
    return client.received();
}

QByteArray upgradeRequest(const QByteArray &target, const QByteArray &extraHeaders)
{
    return "GET " + target
         + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n"
         + extraHeaders + "\r\n";
}

QByteArray clientFrame(quint8 opcode, const QByteArray &payload, bool fin)
{
    QByteArray frame;
    frame.append(char((fin ? 0x80 : 0) | opcode));
    const quint64 size = quint64(payload.size());
    // Lengths below 126 fit in 7 bits, up to 65535 use marker 126 plus 2 bytes, and larger ones
    // use 127 plus 8 bytes. The 0x80 mask bit is always set. For example, 300 bytes gives 0xFE,
    // 0x01, 0x2C.
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size <= 0xffff) {
        frame.append(char(0x80 | 126));
        frame.append(char(size >> 8)).append(char(size & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xff));
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    char key[4];
    qToBigEndian(mask, key);
    frame.append(key, 4);
    QByteArray masked = payload;
    // Payload byte i is XORed with key byte i % 4, the same key that was written just before the
    // payload.
    for (qsizetype i = 0; i < masked.size(); ++i)
        masked[i] = char(masked[i] ^ key[i % 4]);
    return frame + masked;
}

std::optional<Frame> takeFrame(QByteArray &buffer)
{
    // Returns nothing and leaves the buffer untouched until a whole frame is present, so callers
    // can append more bytes and call again.
    if (buffer.size() < 2)
        return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(buffer.constData());
    quint64 size = b[1] & 0x7f;
    qsizetype header = 2;
    if (size == 126) {
        if (buffer.size() < 4)
            return std::nullopt;
        size = qFromBigEndian<quint16>(b + 2);
        header = 4;
    } else if (size == 127) {
        if (buffer.size() < 10)
            return std::nullopt;
        size = qFromBigEndian<quint64>(b + 2);
        header = 10;
    }
    if (b[1] & 0x80)
        header += 4; // a server never masks; kept so a fault shows as bad data, not a hang
    // For example, a 2-byte header announcing 5 payload bytes needs at least 7 buffered bytes.
    if (quint64(buffer.size()) < quint64(header) + size)
        return std::nullopt;
    Frame frame;
    frame.opcode = b[0] & 0x0f;
    frame.fin = (b[0] & 0x80) != 0;
    frame.payload = buffer.mid(header, qsizetype(size));
    // The consumed bytes are removed, so the next call starts at the following frame.
    buffer.remove(0, header + qsizetype(size));
    return frame;
}

} // namespace netpeers
