#pragma once

#include "net/HttpResponse.h"

#include <QByteArray>

namespace wendlark {

// The phone's page, compiled in, and the answers to GET "/" and GET "/sealed-channel.js". Both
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
};

} // namespace wendlark
