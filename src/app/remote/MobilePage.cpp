#include "remote/MobilePage.h"

#include <QFile>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from here.
static void initMobileResources()
{
    Q_INIT_RESOURCE(mobile);
}

namespace wendlark {

QByteArray MobilePage::html()
{
    static const QByteArray page = [] {
        initMobileResources();
        QFile file(QStringLiteral(":/remote/mobile.html"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return page;
}

HttpResponse MobilePage::response()
{
    HttpResponse response;
    response.reason = "OK";
    response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Cache-Control", "no-cache, no-store, must-revalidate"}};
    response.body = html();
    return response;
}

} // namespace wendlark
