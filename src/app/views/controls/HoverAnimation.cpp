/*
 * setHovered restarts a single eased animation from the current strength towards 1 or 0. Each step
 * stores the value and repaints the owner, which reads value() while painting.
 */
#include "views/controls/HoverAnimation.h"

#include "style/TimingCurve.h"

#include <QVariantAnimation>
#include <QWidget>

namespace wendlark {

HoverAnimation::HoverAnimation(QWidget *owner, int durationMs)
    : QObject(owner)
    , m_owner(owner)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_value = value.toReal();
        m_owner->update();
    });
}

void HoverAnimation::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_animation->stop();
    // Starting from the current strength lets a hover that ends midway reverse smoothly, e.g. 0.6
    // to 0 over the whole duration.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

} // namespace wendlark
