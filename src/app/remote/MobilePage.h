#pragma once

#include "net/HttpResponse.h"

#include <QByteArray>

namespace wendlark {

// The phone's page, compiled in, and the answer to GET "/" that carries it. Both servers a phone
// opens serve it, the relay program too, which links nothing else of the phone's server.
class MobilePage {
public:
    static QByteArray html();
    static HttpResponse response();
};

} // namespace wendlark
