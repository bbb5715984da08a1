#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace wendlark {

// An answer to a plain request. The headers go out exactly as given, in order, except that
// "Content-Length" is always ours and always the body's byte count.
struct HttpResponse {
    int status = 200;
    // Empty: the standard phrase for the status.
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray serialize() const;

    // The server's own answer to a request it refuses: a short text body, and the connection
    // closes after it.
    static HttpResponse error(int status);
    static QByteArray standardReason(int status);
};

} // namespace wendlark
