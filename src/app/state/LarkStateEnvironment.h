#pragma once

#include "base/HotKey.h"
#include "geometry/ScreenLayout.h"
#include "models/TerminalSession.h"
#include "platform/DefaultRouteAddress.h"
#include "relay/RelayClient.h"
#include "relayserver/RelayServer.h"
#include "services/FeedbackStore.h"
#include "services/ServiceAddress.h"
#include "services/UpdateCheck.h"

#include <QDateTime>
#include <QSettings>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace wendlark {

class LoginItem;

// What the central state takes from the world, injectable so tests run without a display and
// without touching the user's settings, daemon or login items.
struct LarkStateEnvironment {
    // The settings file, opened (SettingsFile::open); the state's preferences store is its one
    // reader and writer. Required.
    QSettings *settings = nullptr;
    // The screens right now, in screen space (bottom-left origin, y up).
    std::function<ScreenLayout()> screens = [] { return ScreenLayout(); };
    // Where the tabs' shells live; none unless given.
    DaemonEndpoint endpoint;
    // A monotonic clock in milliseconds, for the popover debounce.
    std::function<qint64()> nowMs;
    // The wall clock, for the times notes are saved at.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    LoginItem *loginItem = nullptr;
    // Ends the application (the delegate's termination handler runs).
    std::function<void()> quit;
    // Grabs a chord as the global hot key in place of the one held; anything but taken leaves
    // the one held. Without a window system to grab from, every chord is taken.
    std::function<HotKey::Grab(const HotKey::Chord &)> grabHotKey = [](const HotKey::Chord &) {
        return HotKey::Grab::taken;
    };
    // The address a phone on the same network reaches this machine at, as numeric text.
    std::function<std::optional<QString>()> localAddress = DefaultRouteAddress::current;
    // The remote server on loopback only and never advertised: a test-only switch
    // (WENDLARK_REMOTE_LOOPBACK=1), so no test reaches or announces itself on a real network.
    bool remoteLoopbackOnly = qEnvironmentVariableIntValue("WENDLARK_REMOTE_LOOPBACK") == 1;
    // The embedded relay's limits and the relay client's waits; tests shorten them.
    RelayServer::Options relayServerOptions;
    RelayClient::Options relayClientOptions;
    // The product web service's address as the environment gives it; set, it wins over the
    // stored setting (empty counts as unset).
    QString serviceURLVariable = qEnvironmentVariable(ServiceAddress::environmentVariable);
    // Where outside requests go out; the state makes its own when none is given.
    QNetworkAccessManager *network = nullptr;
    // How long the release check waits for the whole answer.
    int updateCheckTimeoutMs = UpdateCheck::timeoutMs;
    // Where the feedback the user writes is kept: the desktop's documents folder unless given.
    FeedbackStore feedback;
};

} // namespace wendlark
