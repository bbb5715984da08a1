/*
 * Turns a connection's peer, or the address a loopback proxy declared for it, into the client
 * address and the key that per-client limits count by.
 */
#include "net/ClientAddress.h"

#include "net/HttpRequest.h"

namespace wendlark {

QString ClientAddress::limitKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Keeps the first 8 bytes, the /64 prefix: 2001:db8:1:2:a:b:c:d becomes 2001:db8:1:2:: and the
    // key "2001:db8:1:2::/64".
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QHostAddress ClientAddress::of(const HttpRequest &request, const QByteArray &proxyHeader)
{
    const QHostAddress peer = request.peerAddress;
    if (proxyHeader.isEmpty() || !peer.isLoopback() || !request.hasHeader(proxyHeader))
        return peer;
    QByteArray value = request.header(proxyHeader);
    // With no comma, lastIndexOf gives -1 and mid(0) keeps the whole value.
    if (proxyHeader.compare("X-Forwarded-For", Qt::CaseInsensitive) == 0)
        value = value.mid(value.lastIndexOf(',') + 1);
    value = value.trimmed();
    // A bracketed IPv6 address, as some proxies write it.
    if (value.startsWith('[') && value.endsWith(']'))
        value = value.mid(1, value.size() - 2);
    QHostAddress named;
    if (value.isEmpty() || !named.setAddress(QString::fromLatin1(value)))
        return peer;
    return named;
}

} // namespace wendlark
