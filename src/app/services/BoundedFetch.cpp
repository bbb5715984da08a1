/*
 * Runs a GET capped in both time and size. An Exchange shared by the reply's handlers gathers the
 * body and keeps the first reason to stop, aborting the reply at that point. The size is checked
 * against a declared Content-Length when the headers arrive, and against the bytes gathered on
 * each read. When the reply finishes, the last bytes are taken, the status is read and classified,
 * and done gets the result, with its body emptied on any failure.
 */
#include "services/BoundedFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace wendlark::BoundedFetch {

namespace {

struct Exchange {
    FetchResult result;
    qint64 maxBytes = 0;
    bool stopped = false;

    void stop(QNetworkReply *reply, FetchResult::Failure why)
    {
        // Only the first reason is kept, so a deadline that fires after a size stop still reports
        // tooLarge.
        if (stopped)
            return;
        stopped = true;
        result.failure = why;
        result.body.clear();
        reply->abort();
    }

    void take(QNetworkReply *reply)
    {
        if (stopped)
            return;
        result.body.append(reply->readAll());
        // With maxBytes 4096, the read that takes the body to 4097 bytes stops it.
        if (result.body.size() > maxBytes)
            stop(reply, FetchResult::Failure::tooLarge);
    }
};

} // namespace

QNetworkReply *get(QNetworkAccessManager &network, QNetworkRequest request, const FetchLimits &limits,
                   QObject *context, Done done)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    // Qt reads no further from the socket than this, so an endless answer never fills memory.
    reply->setReadBufferSize(limits.maxBytes + 1);
    auto exchange = std::make_shared<Exchange>();
    exchange->maxBytes = limits.maxBytes;

    // A child of the reply, so it is deleted together with the reply.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply,
                     [reply, exchange] { exchange->stop(reply, FetchResult::Failure::timedOut); });
    deadline->start(limits.timeoutMs);

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > exchange->maxBytes)
            exchange->stop(reply, FetchResult::Failure::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, exchange] { exchange->take(reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, exchange, done = std::move(done)] {
        exchange->take(reply);
        FetchResult &result = exchange->result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!exchange->stopped) {
            // A 3xx counts as httpStatus too, since no redirect is followed. Status 0 means no
            // HTTP answer and counts as transport, as does any network error that comes with a
            // 2xx.
            const bool statusOk = result.status >= 200 && result.status <= 299;
            if (result.status != 0 && !statusOk)
                result.failure = FetchResult::Failure::httpStatus;
            else if (reply->error() != QNetworkReply::NoError || !statusOk)
                result.failure = FetchResult::Failure::transport;
            if (!result.ok())
                result.body.clear();
        }
        done(result);
    });
    return reply;
}

} // namespace wendlark::BoundedFetch
