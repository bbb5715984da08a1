#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace wendlark::test {

class AppProcess;
class XServer;

// The settings popover's window, beside the sidebar's gear: the column's fixed width inside the
// popup's border and its arrow.
bool isSettingsPopover(const QRect &g);

// Opens the settings with their key and scrolls the popover's column, a few notches a look, until
// `look` (given each screenshot of the popover and the popover's place) says it found what it
// wanted, then closes the popover. False when nothing was found in time. Each look is saved to
// `shotPath`, for the one who reads a failure.
bool lookThroughSettings(const XServer &server, AppProcess &app,
                         const std::function<bool(const QImage &shot, const QRect &popover)> &look,
                         const QString &shotPath);

// The link in the relay card's QR code that `wanted` accepts; empty when none showed in time.
QString linkFromRelayCard(const XServer &server, AppProcess &app,
                          const std::function<bool(const QString &)> &wanted, const QString &shotPath);

// The first "Forget" of the relay card's paired phones: its look on this X server, drawn by the
// same view in this process with one paired phone. Made before the application opens a popover
// of its own, whose keyboard this window would take; null when it could not be drawn.
QImage forgetButtonLook();
// Where `part` is found in `shot` (each colour channel within a small tolerance, for all but a
// few pixels): the centre of the first place, or nothing.
std::optional<QPoint> findInShot(const QImage &shot, const QImage &part);
// Opens the settings and clicks "Forget" by its look, then the same word under its question,
// until `forgotten` says the phone is; false when it never is.
bool clickForgetInRelayCard(const XServer &server, AppProcess &app, const QImage &forgetLook,
                            const std::function<bool()> &forgotten, const QString &shotPath);

} // namespace wendlark::test
