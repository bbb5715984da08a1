#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace wendlark {

// The QR code of a text, as a phone's camera reads it: the text's UTF-8 bytes at medium error
// correction, black modules on white, each module a square of `qrPixelsPerModule` pixels, with the
// quiet zone of `qrQuietZoneModules` modules around it that readers expect. None when the text
// cannot be encoded (empty, or more than a QR code holds).
inline constexpr int qrPixelsPerModule = 4;
inline constexpr int qrQuietZoneModules = 4;

std::optional<QImage> generateQRCode(const QString &text);

} // namespace wendlark
