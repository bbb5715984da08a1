#pragma once

#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace wendlark::test {

// Turns phone access on, which starts the app's phone server, and gives the session address a
// phone with the token opens.
inline std::optional<QUrl> startPhoneServer(PhoneAccess &access)
{
    access.setPhoneOnNetwork(true);
    const auto port = access.startRemoteServer();
    const auto address = access.remoteServerURL();
    if (!port || !address)
        return std::nullopt;
    const QString token = QUrlQuery(QUrl(*address)).queryItemValue(QStringLiteral("t"));
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/session?t=%2").arg(*port).arg(token));
}

// A state whose tabs run in a daemon of the test's own, its phone server started; nothing is
// shown and no phone is connected yet.
struct PhoneServerRig {
    StateFixture f;
    DaemonProcess daemon;
    std::unique_ptr<LarkState> state;
    // The session address a phone opens; empty when the daemon or the server did not start.
    std::optional<QUrl> address;

    PhoneServerRig()
    {
        f.socketPath = f.dir.file(QStringLiteral("d.sock"));
        if (!daemon.start(f.socketPath))
            return;
        state = f.make();
        address = startPhoneServer(state->phoneAccess());
    }
};

} // namespace wendlark::test
