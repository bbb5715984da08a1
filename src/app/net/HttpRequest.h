#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace wendlark {

// One parsed request as a route sees it. The path is matched without its query; the query is
// still given, for the routes that take a parameter from it.
struct HttpRequest {
    QByteArray method;
    // The request target exactly as sent, query included; never log it (it may carry a token).
    QByteArray target;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Both "Connection: upgrade" and an "Upgrade" header were present.
    bool upgrade = false;
    QHostAddress peerAddress;
    quint16 peerPort = 0;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

} // namespace wendlark
