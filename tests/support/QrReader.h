#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace wendlark::test {

// What a QR code reader makes of `image`: the text of the one code in it, as a phone would read
// it. Runs zbarimg (scripts/install-deps installs it) on a temporary PNG. None when nothing could
// be read; a reader that cannot be run is reported as a critical message, so the test fails with
// the reason instead of skipping.
std::optional<QString> decodeQr(const QImage &image);

} // namespace wendlark::test
