/*
 * Keeps the cover on its target through an event filter: on each move or resize it takes the
 * target's geometry, raises itself and drops the cached ground. paintEvent builds the ground
 * lazily with ground() and paints it at opacity 1 - shown.
 */
#include "views/controls/FadeCover.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace wendlark {

FadeCover::FadeCover(QWidget *target) : QWidget(target->parentWidget()), m_target(target)
{
    setObjectName(QStringLiteral("fadeCover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    follow();
    hide();
}

void FadeCover::setShown(qreal shown)
{
    shown = std::clamp<qreal>(shown, 0, 1);
    // After clamping, out-of-range values collapse to the ends, so repeated calls with 1.5 do
    // nothing after the first.
    if (shown == m_shown)
        return;
    m_shown = shown;
    // The cover is visible only while part of the target is covered; at 0.3 it paints the ground
    // at opacity 0.7.
    setVisible(m_shown < 1);
    update();
}

bool FadeCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        follow();
    return QWidget::eventFilter(watched, event);
}

void FadeCover::follow()
{
    if (!m_target)
        return;
    setGeometry(m_target->geometry());
    // Raising on every follow puts the cover back above its siblings, the target included.
    raise();
    m_ground = QPixmap();
    update();
}

QPixmap FadeCover::ground() const
{
    // Each ancestor's own painting under the cover, the outermost first, as the window draws
    // them before it draws the target.
    const qreal ratio = devicePixelRatioF();
    QPixmap image(size() * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QList<QWidget *> ancestors;
    // The walk stops at the window, and prepending puts the outermost ancestor first.
    for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        ancestors.prepend(w);
    QPainter painter(&image);
    for (QWidget *ancestor : std::as_const(ancestors)) {
        const QPoint at = mapTo(ancestor, QPoint(0, 0));
        // With no render flags, each ancestor paints only itself, without its children, so neither
        // the target nor the cover appears in the ground.
        ancestor->render(&painter, QPoint(0, 0), QRegion(QRect(at, size())), QWidget::RenderFlags());
    }
    return image;
}

void FadeCover::paintEvent(QPaintEvent *)
{
    if (m_shown >= 1)
        return;
    // The ground is rebuilt when the size or the device pixel ratio changes, e.g. after a move to
    // a screen with another ratio.
    if (m_ground.isNull() || m_ground.size() != size() * devicePixelRatioF())
        m_ground = ground();
    QPainter painter(this);
    painter.setOpacity(1 - m_shown);
    painter.drawPixmap(0, 0, m_ground);
}

} // namespace wendlark
