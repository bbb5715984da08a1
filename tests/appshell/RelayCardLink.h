#pragma once

#include <QRect>
#include <QString>

#include <functional>

namespace wendlark::test {

class AppProcess;
class XServer;

// The settings popover's window, beside the sidebar's gear: the column's fixed width inside the
// popup's border and its arrow.
bool isSettingsPopover(const QRect &g);

// Opens the settings with their key and scrolls the popover's column until the relay card's QR
// code holds a link that `wanted` accepts, then closes the popover. Empty when none showed in
// time. Each look is saved to `shotPath`, for the one who reads a failure.
QString linkFromRelayCard(const XServer &server, AppProcess &app,
                          const std::function<bool(const QString &)> &wanted, const QString &shotPath,
                          int waitMs);

} // namespace wendlark::test
