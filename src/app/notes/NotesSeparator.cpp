#include "notes/NotesSeparator.h"

#include <QPainter>

namespace wendlark {

NotesSeparator::NotesSeparator(QWidget *parent) : QWidget(parent)
{
    // A whole pixel holds the half-point line, so layouts keep an integral height.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NotesSeparator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void NotesSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width(), 0.5), m_color);
}

} // namespace wendlark
