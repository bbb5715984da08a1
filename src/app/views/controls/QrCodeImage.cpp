#include "views/controls/QrCodeImage.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace wendlark {

std::optional<QImage> generateQRCode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Byte mode keeps every byte as it is; the string entry points would stop at a NUL and
    // re-read digits and capitals in modes of their own.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;

    const int modules = code->width;
    const int side = (modules + 2 * qrQuietZoneModules) * qrPixelsPerModule;
    QImage image(side, side, QImage::Format_Grayscale8);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each module's byte says dark; the others describe its role.
            if (!(code->data[y * modules + x] & 1))
                continue;
            const int left = (x + qrQuietZoneModules) * qrPixelsPerModule;
            const int top = (y + qrQuietZoneModules) * qrPixelsPerModule;
            for (int row = top; row < top + qrPixelsPerModule; ++row) {
                uchar *line = image.scanLine(row);
                std::fill(line + left, line + left + qrPixelsPerModule, uchar(0));
            }
        }
    }
    return image;
}

} // namespace wendlark
