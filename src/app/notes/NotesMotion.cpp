/*
 * Drives a 0-to-1 drawing value, using a QVariantAnimation only as a millisecond clock that counts
 * from 0 to the move's length. On each tick, progressAt maps the elapsed time through the chosen
 * curve to a fraction of the way from m_from to m_target. Each move starts from wherever the value
 * stands now, so a move cut short turns round mid-way. settle runs when the clock finishes, or at
 * once when a move has nothing to animate; it pins the value to the target and emits settled.
 */
#include "notes/NotesMotion.h"

#include "style/TimingCurve.h"

#include <QVariantAnimation>

#include <cmath>

namespace wendlark {

int NotesMotion::foldSpringMs()
{
    // Rounded up so the clock never stops before the spring has settled; for example, 0.4123 s
    // gives 413 ms.
    return int(std::ceil(foldSpring.settleSeconds() * 1000));
}

NotesMotion::NotesMotion(qreal value, QObject *parent)
    : QObject(parent)
    , m_clock(new QVariantAnimation(this))
    , m_value(value)
    , m_from(value)
    , m_target(value)
{
    m_clock->setStartValue(0);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &ms) {
        // The spring's progress can pass 1 before it settles, so the value briefly overshoots
        // m_target.
        setValue(m_from + (m_target - m_from) * progressAt(ms.toInt()));
    });
    connect(m_clock, &QVariantAnimation::finished, this, &NotesMotion::settle);
}

bool NotesMotion::isRunning() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

QAbstractAnimation *NotesMotion::animation() const
{
    return m_clock;
}

void NotesMotion::fold(qreal target, bool reduceMotion)
{
    if (reduceMotion)
        move(target, Curve::linear, reducedMotionFadeMs);
    else
        move(target, Curve::spring, foldSpringMs());
}

void NotesMotion::ease(qreal target, bool reduceMotion)
{
    move(target, reduceMotion ? Curve::linear : Curve::easeOut,
         reduceMotion ? reducedMotionFadeMs : hoverEaseMs);
}

void NotesMotion::move(qreal target, Curve curve, int durationMs)
{
    // The same target asked for again (a flag written with its own value) must not cut short a
    // move already heading there.
    if (target == m_target && isRunning())
        return;
    m_clock->stop();
    m_from = m_value;
    m_target = target;
    // A zero-length move, or one that is already at its target, settles at once, so listeners
    // still get settled.
    if (durationMs <= 0 || m_value == target) {
        settle();
        return;
    }
    m_curve = curve;
    m_clock->setEndValue(durationMs);
    m_clock->setDuration(durationMs);
    m_clock->start();
}

void NotesMotion::jump(qreal target)
{
    m_clock->stop();
    m_from = target;
    m_target = target;
    settle();
}

double NotesMotion::progressAt(int ms) const
{
    const int durationMs = m_clock->duration();
    // At or past the end, progress is exactly 1, so the last tick lands on the target whatever the
    // curve gives there.
    if (durationMs <= 0 || ms >= durationMs)
        return 1;
    switch (m_curve) {
    // The spring takes elapsed seconds rather than a fraction of the duration; it relies on the
    // duration being foldSpringMs().
    case Curve::spring: return foldSpring.valueAt(ms / 1000.0);
    case Curve::easeOut:
        return TimingCurve::valueAt(TimingCurve::Curve::easeOut, double(ms) / durationMs);
    case Curve::linear: break;
    }
    return double(ms) / durationMs;
}

void NotesMotion::setValue(qreal value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(value);
}

void NotesMotion::settle()
{
    setValue(m_target);
    emit settled(m_target);
}

} // namespace wendlark
