/*
 * A widget laid over the terminal that animates its opacity with an ease-in curve over fadeMs,
 * repainting at each step so subclasses can paint with opacity(). fadeIn makes it take mouse input
 * and fades it towards 1. fadeOutAndDelete makes it and its children let input through, fades it
 * towards 0, and the finished handler then deletes it. While it takes input, the mouse handlers
 * accept every event so none reaches the widget beneath.
 */
#include "views/terminal/TerminalOverlay.h"

#include "style/TimingCurve.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace wendlark {

TerminalOverlay::TerminalOverlay(QWidget *parent) : QWidget(parent), m_fade(new QVariantAnimation(this))
{
    // No background is filled, so the terminal shows through wherever a subclass paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeIn));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Only a fade-out ends in deletion; a finished fade-in leaves the overlay in place.
        if (m_leaving)
            deleteLater();
    });
}

void TerminalOverlay::fadeIn()
{
    // Cleared first, so a fade-out under way no longer ends in deletion once this fade runs.
    m_leaving = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    show();
    // Raised above its siblings, such as the terminal view, so it is on top to take the clicks.
    if (parentWidget())
        raise();
    m_fade->stop();
    // Starts from the present opacity, so a reversal halfway has no jump: from 0.4 it fades up to
    // 1.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void TerminalOverlay::fadeOutAndDelete()
{
    // A second call does not restart a fade-out already under way.
    if (m_leaving)
        return;
    m_leaving = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Children are set too, since the parent's attribute does not cover them and they would
    // otherwise still take clicks.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    m_fade->start();
}

// The overlay stands in front of the terminal: what lands on it stays with it.
void TerminalOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
void TerminalOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
void TerminalOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
void TerminalOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
void TerminalOverlay::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

} // namespace wendlark
