#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

namespace wendlark::test {

// The real network access, which also notes the address of every request made through it, so a
// test sees requests that went nowhere near its own service too.
class RecordingNetwork : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    QList<QUrl> addresses;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        addresses.append(request.url());
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

} // namespace wendlark::test
