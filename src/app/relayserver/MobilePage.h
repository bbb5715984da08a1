#pragma once

#include "net/HttpResponse.h"

#include <QByteArray>

namespace wendlark {

// The phone's page, compiled in, and the answers to GET "/", GET "/sealed-channel.js" and GET
// "/sw.js". Both
// servers a phone opens serve them, the relay program too, which links nothing else of the phone's
// server.
class MobilePage {
public:
    // Which server the page came from, marked on its root element: through a relay it pairs with a
    // code and opens the sealed channel; on the local network it connects straight away.
    enum class Via { local, relay };

    static QByteArray html(Via via);
    static HttpResponse response(Via via);
    // The page's end of the sealed channel, which the page loads when it came through a relay.
    static QByteArray sealedChannelScript();
    static HttpResponse sealedChannelResponse();
    // The page's service worker, which shows its notifications and opens the tab one names; it
    // lies at the root, so its scope is the whole origin ("/").
    static QByteArray serviceWorkerScript();
    static HttpResponse serviceWorkerResponse();
};

} // namespace wendlark
