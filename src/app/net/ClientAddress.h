#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace wendlark {

struct HttpRequest;

// Who a connection speaks for, as every per-client limit counts it.
class ClientAddress {
public:
    // The key limits count by: an IPv4 (or IPv4-mapped) address on its own, any other IPv6
    // address by its /64, since one subscriber usually holds a whole /64.
    static QString limitKey(const QHostAddress &address);

    // The client behind a request. Only a peer on loopback is a proxy we may believe, and only
    // when one was declared by the header it names: then that header's address (X-Forwarded-For:
    // its last entry, the one our own proxy added). Anything else, or nothing readable, is the
    // peer itself.
    static QHostAddress of(const HttpRequest &request, const QByteArray &proxyHeader);
};

} // namespace wendlark
