#pragma once

#include "access/PhoneAccess.h"

#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace wendlark::test {

// Starts the app's phone server and gives the session address a phone with the token opens.
inline std::optional<QUrl> startPhoneServer(PhoneAccess &access)
{
    const auto port = access.startRemoteServer();
    const auto address = access.remoteServerURL();
    if (!port || !address)
        return std::nullopt;
    const QString token = QUrlQuery(QUrl(*address)).queryItemValue(QStringLiteral("t"));
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/session?t=%2").arg(*port).arg(token));
}

} // namespace wendlark::test
