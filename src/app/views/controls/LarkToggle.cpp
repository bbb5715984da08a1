/*
 * Draws an on/off switch whose thumb slides between two offsets through a property animation. The
 * toggle either holds its own state or, after bindTo, mirrors a bool property of another object.
 * With a binding, a click writes the target's property, and the target's notify signal comes back
 * through readBoundProperty to setOn, so the target holds the state.
 */
#include "views/controls/LarkToggle.h"

#include "style/TimingCurve.h"

#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace wendlark {

LarkToggle::LarkToggle(const LarkTheme &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_slide(new QPropertyAnimation(this, "thumbOffset", this))
{
    setFixedSize(trackWidth, trackHeight);
    // With NoFocus the switch responds to the mouse only.
    setFocusPolicy(Qt::NoFocus);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeInOut));
}

void LarkToggle::setOn(bool on)
{
    // A repeated value does nothing and emits nothing, which stops a bound property's notification
    // from echoing.
    if (on == m_isOn)
        return;
    m_isOn = on;
    m_slide->stop();
    // The slide starts from wherever the thumb is now, so a change of state in the middle of a
    // slide turns back from that point.
    m_slide->setStartValue(m_thumbOffset);
    m_slide->setEndValue(on ? thumbOffsetOn : thumbOffsetOff);
    m_slide->start();
    update();
    emit toggled(on);
}

void LarkToggle::setTheme(const LarkTheme &theme)
{
    m_theme = theme;
    update();
}

bool LarkToggle::bindTo(QObject *target, const char *propertyName)
{
    if (!target)
        return false;
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfProperty(propertyName);
    if (index < 0)
        return false;
    const QMetaProperty property = meta->property(index);
    // Only a writable bool property with a notify signal can be bound. Otherwise false is returned
    // and any earlier binding stays.
    if (property.metaType().id() != QMetaType::Bool || !property.hasNotifySignal()
        || !property.isWritable())
        return false;

    // Every connection from the old target to this toggle is cut before the new target is
    // connected.
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    m_propertyName = propertyName;
    // The slot is looked up by its signature and connected to the property's notify signal by
    // index.
    const int slot = metaObject()->indexOfSlot("readBoundProperty()");
    QMetaObject::connect(target, property.notifySignalIndex(), this, slot);

    // The bound flag is shown as it is, not slid to.
    m_isOn = property.read(target).toBool();
    m_slide->stop();
    m_thumbOffset = m_isOn ? thumbOffsetOn : thumbOffsetOff;
    update();
    return true;
}

void LarkToggle::readBoundProperty()
{
    if (m_target)
        setOn(m_target->property(m_propertyName.constData()).toBool());
}

void LarkToggle::setThumbOffset(qreal offset)
{
    m_thumbOffset = offset;
    update();
}

void LarkToggle::flip()
{
    const bool next = !m_isOn;
    if (m_target) {
        // The owner's notification comes back through readBoundProperty().
        m_target->setProperty(m_propertyName.constData(), next);
        return;
    }
    setOn(next);
}

void LarkToggle::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click, and the release must also be left and inside the widget, so
    // dragging off the switch cancels it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void LarkToggle::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
                    && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        flip();
}

void LarkToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF track(0, 0, trackWidth, trackHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, trackCornerRadius, trackCornerRadius);
    // The track is filled with the accent colour when on; when off, it takes L1 with a half-point
    // hairline.
    painter.fillPath(trackPath, m_isOn ? m_theme.accentReadable() : m_theme.L1());
    if (!m_isOn) {
        // Inside the edge: the stroke's centre line runs a quarter point in.
        const qreal width = 0.5;
        const QRectF inner = track.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.setPen(QPen(m_theme.stroke2(), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, trackCornerRadius - width / 2, trackCornerRadius - width / 2);
    }

    // The thumb is centred vertically, and its x is the animated offset.
    const QRectF thumb(m_thumbOffset, (trackHeight - thumbSize) / 2, thumbSize, thumbSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(thumb, thumbCornerRadius, thumbCornerRadius);
}

} // namespace wendlark
