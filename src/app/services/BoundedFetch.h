#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace wendlark {

// Every request to an outside service has both: a deadline for the whole exchange (a service that
// trickles bytes cannot hold it open) and a cap on the answer it will hold in memory.
struct FetchLimits {
    int timeoutMs = 30000;
    qint64 maxBytes = 64 * 1024;
};

struct FetchResult {
    enum class Failure { none, transport, httpStatus, timedOut, tooLarge };

    Failure failure = Failure::none;
    int status = 0;
    QByteArray body;

    // A whole answer with a 2xx status arrived within the limits.
    bool ok() const { return failure == Failure::none; }
};

namespace BoundedFetch {

using Done = std::function<void(const FetchResult &)>;

// Sends `request` as a GET through `network`, following no redirects (the service asked is the
// service answering). `done` runs once, on `context`'s thread, unless `context` is destroyed
// first; the reply deletes itself afterwards.
QNetworkReply *get(QNetworkAccessManager &network, QNetworkRequest request, const FetchLimits &limits,
                   QObject *context, Done done);

} // namespace BoundedFetch

} // namespace wendlark
