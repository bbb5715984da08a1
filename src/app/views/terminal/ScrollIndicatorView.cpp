/*
 * Draws a thin scroll thumb over a terminal area and turns drags on it into scroll requests to the
 * session's engine. The engine's content and scroll signals drive followTerminal, which fades the
 * thumb in or out as scrolling becomes possible and moves it to the engine's position. A press,
 * moves and a release drive dragTo, which sends positions back to the engine. Each change of place
 * reshapes the widget's mask to the thumb's frame and repaints what the old frame covered on the
 * widgets beneath. Two animations, one for opacity and one for the drag tint, feed paintEvent.
 */
#include "views/terminal/ScrollIndicatorView.h"

#include "models/TerminalSession.h"
#include "style/TimingCurve.h"
#include "terminal/TerminalEngine.h"
#include "views/terminal/ScrollIndicatorGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace wendlark {

namespace G = ScrollIndicatorGeometry;

ScrollIndicatorView::ScrollIndicatorView(TerminalSession &session, bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_theme(isDark, std::nullopt)
    , m_fade(new QVariantAnimation(this))
    , m_tint(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("scrollIndicator"));
    // No background is filled before painting, so only the thumb is drawn over the terminal.
    setAttribute(Qt::WA_NoSystemBackground);
    m_fade->setDuration(fadeMs);
    m_tint->setDuration(dragColourMs);
    for (QVariantAnimation *a : {m_fade, m_tint})
        a->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    connect(m_tint, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_dragTint = v.toReal();
        update();
    });
    // Runs while m_canScroll is still false, so the widget starts transparent to the mouse with a
    // mask on the thumb's frame.
    updateHitArea();
    const TerminalEngine &engine = m_session.engine();
    // New content may bring the first line of scrollback, or lose it all (a clear).
    connect(&engine, &TerminalEngine::contentChanged, this, &ScrollIndicatorView::followTerminal);
    connect(&engine, &TerminalEngine::scrollPositionChanged, this, &ScrollIndicatorView::followTerminal);
    // Reads the engine once at once, so a terminal that can already scroll gets its thumb before
    // any report arrives.
    followTerminal();
}

void ScrollIndicatorView::setDark(bool dark)
{
    m_theme = LarkTheme(dark, std::nullopt);
    update();
}

QRectF ScrollIndicatorView::thumbFrame() const
{
    return G::thumbFrame(width(), height(), m_position);
}

void ScrollIndicatorView::animate(QVariantAnimation *animation, qreal to)
{
    animation->stop();
    // Starting from the value on screen lets a fade or tint reversed midway turn back from where
    // it is instead of jumping.
    animation->setStartValue(animation == m_fade ? m_opacity : m_dragTint);
    animation->setEndValue(to);
    animation->start();
}

void ScrollIndicatorView::followTerminal()
{
    const TerminalEngine &engine = m_session.engine();
    const bool can = engine.canScroll();
    // A drag places the thumb itself; the scroll it causes comes back here and changes nothing.
    const bool moved = !m_dragging && engine.scrollPosition() != m_position;
    // Nothing changed, so repeated content reports that neither scroll nor change the scrollback
    // cost no repaint.
    if (can == m_canScroll && !moved)
        return;
    // Only a change in whether scrolling is possible fades the thumb; a clear that drops all
    // scrollback fades it out.
    if (can != m_canScroll) {
        m_canScroll = can;
        animate(m_fade, can ? 1.0 : 0.0);
    }
    if (!m_dragging)
        m_position = engine.scrollPosition();
    updateHitArea();
    update();
}

void ScrollIndicatorView::updateHitArea()
{
    // An invisible thumb takes no clicks: they belong to the terminal beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_canScroll);
    // The mask is the thumb's frame rounded outwards to whole pixels. Clicks outside it fall
    // through to the terminal.
    const QRect frame = thumbFrame().toAlignedRect();
    // The old mask's bounds are read before they are replaced, because the old thumb may still
    // show there on widgets beneath.
    const QRect before = mask().boundingRect();
    setMask(QRegion(frame));
    if (before != frame)
        exposeBeneath(before);
}

void ScrollIndicatorView::exposeBeneath(const QRect &area)
{
    // Qt repaints what a shrunk mask uncovers on the parent alone, never on its opaque children
    // (the terminal), so the old thumb would stay drawn there: each widget beneath repaints it.
    QWidget *parent = parentWidget();
    // Nothing is repainted without a parent, while hidden, or when there was no earlier mask, as
    // on the first call.
    if (!parent || area.isEmpty() || !isVisible())
        return;
    // pos() moves the area into the parent's coordinates; each widget then maps it into its own.
    const QRect inParent = area.translated(pos());
    // findChildren searches recursively, so widgets nested inside the terminal are reached too.
    // This widget and its own children are skipped.
    for (QWidget *w : parent->findChildren<QWidget *>()) {
        if (w == this || isAncestorOf(w) || !w->isVisible())
            continue;
        // Mapping only the corner is enough because widget coordinate systems differ by a
        // translation alone.
        const QRect local(w->mapFrom(parent, inParent.topLeft()), inParent.size());
        if (local.intersects(w->rect()))
            w->update(local);
    }
}

void ScrollIndicatorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new height changes the track length and so the thumb's place; the mask follows it.
    updateHitArea();
}

void ScrollIndicatorView::mousePressEvent(QMouseEvent *event)
{
    // An ignored press passes on to the parent widget.
    if (event->button() != Qt::LeftButton || !m_canScroll) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Each move measures dy from this press, not from the last move, so the thumb keeps to the
    // pointer without drift building up.
    m_dragStartPosition = m_position;
    m_dragStartY = event->globalPosition().y();
    animate(m_tint, 1.0);
    // The drag begins at the press: the view goes to the position the thumb shows.
    dragTo(m_dragStartY);
}

void ScrollIndicatorView::mouseMoveEvent(QMouseEvent *event)
{
    // Without mouse tracking, moves arrive only while a button is held.
    if (m_dragging)
        dragTo(event->globalPosition().y());
}

void ScrollIndicatorView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any other button leaves the drag running.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    animate(m_tint, 0.0);
}

void ScrollIndicatorView::dragTo(qreal globalY)
{
    // Example: start 0.5, pointer 40 px down, track 200 gives 0.3.
    m_position = G::dragPosition(m_dragStartPosition, globalY - m_dragStartY, G::trackLength(height()));
    // The engine's scroll report comes back to followTerminal, which leaves m_position alone while
    // dragging.
    m_session.engine().scrollToPosition(m_position);
    updateHitArea();
    update();
}

void ScrollIndicatorView::paintEvent(QPaintEvent *)
{
    // A fully faded thumb paints nothing.
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPointF c = G::thumbCentre(width(), height(), m_position);
    const QRectF thumb(c.x() - G::thumbWidth / 2, c.y() - G::thumbHeight / 2, G::thumbWidth,
                       G::thumbHeight);
    const QColor rest = m_theme.fgMid();
    const QColor drag = m_theme.fg();
    const auto t = float(m_dragTint);
    // Each channel, alpha too, is blended linearly between the resting and the dragging colour; at
    // tint 0.5 the fill lies halfway.
    const QColor fill = QColor::fromRgbF(rest.redF() + (drag.redF() - rest.redF()) * t,
                                         rest.greenF() + (drag.greenF() - rest.greenF()) * t,
                                         rest.blueF() + (drag.blueF() - rest.blueF()) * t,
                                         rest.alphaF() + (drag.alphaF() - rest.alphaF()) * t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(thumb, G::thumbWidth / 2, G::thumbWidth / 2);
}

} // namespace wendlark
