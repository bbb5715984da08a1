/*
 * Shows a QR image scaled to a whole number of screen pixels per module and centred in the
 * widget's square. setImage stores the image and requests a repaint, and paintEvent works out the
 * largest integer scale that fits.
 */
#include "views/controls/QrCodeView.h"

#include "views/controls/QrCodeImage.h"

#include <QPainter>

#include <algorithm>

namespace wendlark {

QrCodeView::QrCodeView(int squareSide, QWidget *parent) : QWidget(parent)
{
    setFixedSize(squareSide, squareSide);
}

void QrCodeView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    // With no image, nothing is painted, not even the white square.
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // White all round, so the quiet zone stays whatever is left over.
    p.fillRect(rect(), Qt::white);
    // This counts the modules across, quiet zone included. For example, a 21-module code with 4
    // modules of quiet zone on each side is 29 modules, or 116 pixels wide.
    const int modules = std::max(1, m_image.width() / qrPixelsPerModule);
    // Rounds the side down to whole pixels per module. In an 84-pixel square, 84 / 29 = 2, so the
    // code is drawn 58 pixels wide, 13 pixels in from each edge.
    const int pixels = std::max(1, std::min(width(), height()) / modules) * modules;
    p.drawImage(QRect((width() - pixels) / 2, (height() - pixels) / 2, pixels, pixels), m_image);
}

} // namespace wendlark
