/*
 * Turns vertical drags on a fixed-height grip into height requests. A left press records the
 * pointer's global y and `m_currentHeight`; each move then emits `heightChangeRequested` with
 * `draggedHeight` computed from those two values. The owner must apply the height and call
 * `setCurrentHeight`, or the next press starts from a stale height.
 */
#include "help/HelpResizeHandle.h"

#include "models/PreferencesStore.h"
#include "style/LarkTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace wendlark {

namespace {

constexpr QSizeF gripSize{20, 4};
constexpr qreal gripOpacity = 0.45;

} // namespace

HelpResizeHandle::HelpResizeHandle(const PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("helpResizeHandle"));
    setFixedHeight(handleHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeVerCursor);
}

qreal HelpResizeHandle::draggedHeight(qreal heightAtPress, qreal pressY, qreal pointerY)
{
    // Screen y grows downwards here, so a pointer moved down makes the list taller.
    return std::max(minimumHeight, std::min(maximumHeight, heightAtPress + (pointerY - pressY)));
}

void HelpResizeHandle::paintEvent(QPaintEvent *)
{
    QColor grip = m_preferences.theme().fgMute();
    grip.setAlphaF(grip.alphaF() * gripOpacity);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(QPointF((width() - gripSize.width()) / 2, (height() - gripSize.height()) / 2),
                      gripSize);
    QPainterPath capsule;
    capsule.addRoundedRect(mark, gripSize.height() / 2, gripSize.height() / 2);
    p.fillPath(capsule, grip);
}

void HelpResizeHandle::mousePressEvent(QMouseEvent *event)
{
    // Every button is accepted, including ones that start no drag, so no press reaches the parent.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global coordinates are used because the handle moves down or up as the list resizes under
    // it. A local y would shift with each step the drag causes.
    m_dragStartY = event->globalPosition().y();
    m_dragStartHeight = m_currentHeight;
}

void HelpResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Moves without a left press behind them do nothing.
    if (!m_dragging)
        return;
    emit heightChangeRequested(
        draggedHeight(m_dragStartHeight, m_dragStartY, event->globalPosition().y()));
}

void HelpResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

} // namespace wendlark
