/*
 * Holds the last image set and paints it stretched over the fixed square. It draws nothing until
 * the image is non-null.
 */
#include "settings/QrCodeView.h"

#include <QPainter>

namespace wendlark {

QrCodeView::QrCodeView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
}

void QrCodeView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0, 0, side, side), m_image);
}

} // namespace wendlark
