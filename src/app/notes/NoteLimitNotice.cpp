#include "notes/NoteLimitNotice.h"

#include "style/LarkType.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wendlark {

NoteLimitNotice::NoteLimitNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("noteLimitNotice"));
    setFont(LarkType::label());
    setFocusPolicy(Qt::NoFocus);
    // The caret and the text under it stay reachable through the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(shownMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void NoteLimitNotice::showMessage(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    resize(sizeHint());
    show();
    raise();
    update();
    m_hideTimer.start();
}

void NoteLimitNotice::setColors(const QColor &background, const QColor &border, const QColor &text)
{
    m_background = background;
    m_border = border;
    m_textColor = text;
    update();
}

QSize NoteLimitNotice::sizeHint() const
{
    // Rounded up, so the whole line fits the width it asks for.
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1 + 2 * paddingX,
            int(std::ceil(metrics.height())) + 2 * paddingY};
}

void NoteLimitNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    p.fillPath(shape, m_background);
    p.setPen(QPen(m_border, 1));
    p.drawPath(shape);
    p.setPen(m_textColor);
    p.setFont(font());
    // Elided rather than cut when the editor is narrower than the line.
    const QRect inner = rect().adjusted(paddingX, 0, -paddingX, 0);
    p.drawText(inner, Qt::AlignCenter,
               QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, inner.width()));
}

} // namespace wendlark
