/*
 * Serves the phone's page, the sealed-channel script and the service worker from compiled-in
 * resources. Each is read once into a static and sent with headers that forbid caching. The
 * relay's copy of the page differs from the local one only in its data-via attribute.
 */
#include "relayserver/MobilePage.h"

#include <QFile>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from here.
static void initMobileResources()
{
    Q_INIT_RESOURCE(mobile);
}

namespace wendlark {

namespace {

QByteArray resource(const QString &path)
{
    initMobileResources();
    QFile file(path);
    // A resource that cannot be opened gives an empty body, not an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page's source carries the local mark; the relay's copy swaps that one attribute.
constexpr QByteArrayView kLocalMark = R"(data-via="local")";
constexpr QByteArrayView kRelayMark = R"(data-via="relay")";

HttpResponse uncached(QByteArray contentType, QByteArray body)
{
    HttpResponse response;
    response.reason = "OK";
    // These headers make the browser fetch each file afresh rather than use a stored copy.
    response.headers = {{"Content-Type", std::move(contentType)},
                        {"Cache-Control", "no-cache, no-store, must-revalidate"}};
    response.body = std::move(body);
    return response;
}

} // namespace

QByteArray MobilePage::html(Via via)
{
    static const QByteArray local = resource(QStringLiteral(":/remote/mobile.html"));
    // The relay copy is made once from the local one. Only the first mark is swapped, and without
    // a mark the two copies are identical.
    static const QByteArray relay = [] {
        QByteArray page = local;
        const qsizetype at = page.indexOf(kLocalMark);
        return at < 0 ? page : page.replace(at, kLocalMark.size(), kRelayMark.toByteArray());
    }();
    return via == Via::relay ? relay : local;
}

HttpResponse MobilePage::response(Via via)
{
    return uncached("text/html; charset=utf-8", html(via));
}

QByteArray MobilePage::sealedChannelScript()
{
    static const QByteArray script = resource(QStringLiteral(":/remote/sealed-channel.js"));
    return script;
}

HttpResponse MobilePage::sealedChannelResponse()
{
    return uncached("text/javascript; charset=utf-8", sealedChannelScript());
}

QByteArray MobilePage::serviceWorkerScript()
{
    static const QByteArray script = resource(QStringLiteral(":/remote/sw.js"));
    return script;
}

HttpResponse MobilePage::serviceWorkerResponse()
{
    return uncached("text/javascript; charset=utf-8", serviceWorkerScript());
}

} // namespace wendlark
