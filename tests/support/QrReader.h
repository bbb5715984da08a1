#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendlark::test {

// What a QR code reader makes of `image`: the text of the one code in it, as a phone would read
// it. Runs zbarimg (scripts/install-deps installs it) on a temporary PNG. None when nothing could
// be read; a reader that cannot be run is reported as a critical message, so the test fails with
// the reason instead of skipping.
std::optional<QString> decodeQr(const QImage &image);
// The texts of every code in `image`, one each, for codes whose text is one line (addresses, links);
// empty when none could be read.
QStringList decodeQrCodes(const QImage &image);

} // namespace wendlark::test
