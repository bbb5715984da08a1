/*
 * Implements the strip's session tab on TabButtonBase. It supplies the status dot, the title cut
 * by characters, the font and the colours, and turns the base's click callbacks into onSelect or a
 * close request. An AttentionPulse fed from the session's effective status drives the dot's
 * opacity. Dragging past the platform's start distance starts a QDrag carrying the session id as
 * text, with an opaque snapshot of the card. Text dropped on the tab is passed on through
 * textDropped, and dialog answers reach the tab through QPointer guards.
 */
#include "views/tabs/TabButtonView.h"

#include "models/TerminalSession.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/NavButtonLook.h"
#include "views/tabs/TabDialogs.h"
#include "views/tabs/TabRules.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace wendlark {

namespace {

// With a 7-pixel dot and a glow of 3, the halo reaches 3.5 + 3 = 6.5; it stays solid out to stop
// 3.5/6.5 ≈ 0.54, then fades to clear.
constexpr qreal dotSize = 7;
constexpr qreal glowRadius = 3;

} // namespace

TabButtonView::TabButtonView(TerminalSession &session, QWidget *parent)
    : TabButtonBase(fadeMs, parent)
    , m_session(session)
    , m_pulse(new AttentionPulse(this))
{
    // The object name is built from the same TabRules text that a drag of this tab carries.
    setObjectName(QStringLiteral("tab-") + TabRules::dragText(session.id()));
    setAcceptDrops(true);
    // A new title can change the width, so this goes through contentChanged (geometry and
    // repaint), not a bare update.
    connect(&session, &TerminalSession::titleChanged, this, &TabButtonView::contentChanged);
    connect(&session, &TerminalSession::effectiveStatusChanged, this, [this] {
        m_pulse->setEffectiveStatus(m_session.effectiveStatus());
        update();
    });
    connect(m_pulse, &AttentionPulse::opacityChanged, this, [this] { update(); });
    // The first showing: a tab that already waits on the user pulses at once.
    m_pulse->setEffectiveStatus(session.effectiveStatus());
}

void TabButtonView::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    // Both calls are needed: activeChanged eases the look, and contentChanged resizes for the
    // emphasized font, which is wider.
    activeChanged();
    contentChanged();
}

QString TabButtonView::displayedTitle() const
{
    return TabRules::truncatedByCharacters(m_session.title(), maxTitleChars);
}

qreal TabButtonView::dotOpacity() const
{
    // Only an attn tab takes the pulse's opacity; every other status draws at 1.
    return m_session.effectiveStatus() == SessionStatus::attn ? m_pulse->opacity() : 1.0;
}

bool TabButtonView::closeMarkClickable() const
{
    // Clickability follows the flags at once, while the mark's opacity eases. A mark still fading
    // out after the pointer leaves is therefore visible but takes no clicks.
    return m_isActive || isHovered();
}

qreal TabButtonView::closeMarkOpacity() const
{
    // The larger of the two eased amounts: an inactive tab whose hover is fading at 0.3 shows the
    // mark at 0.3.
    return std::max(hoverAmount(), activeAmount());
}

QMimeData *TabButtonView::makeDragData() const
{
    // Returned unowned; handed to QDrag::setMimeData, which takes ownership of it.
    auto *mime = new QMimeData;
    mime->setText(TabRules::dragText(m_session.id()));
    return mime;
}

void TabButtonView::requestRename()
{
    // The guard lets the callback emit only while the tab still exists.
    QPointer<TabButtonView> self = this;
    TabDialogs::rename(this, LarkTheme(isDark(), std::nullopt), m_session.title(),
                       [self](const QString &title) {
        if (self)
            emit self->onRename(title);
    });
}

void TabButtonView::requestClose()
{
    QPointer<TabButtonView> self = this;
    TabDialogs::requestClose(this, LarkTheme(isDark(), std::nullopt), m_session,
                             TabDialogs::CloseDefault::cancel, [self] {
                                 if (self)
                                     emit self->onClose();
                             });
}

QSizeF TabButtonView::leadingSize() const
{
    return {dotSize, dotSize};
}

void TabButtonView::paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme)
{
    const NavButtonLook::Dot dot = NavButtonLook::tabDot(theme, m_session.effectiveStatus());
    painter.save();
    painter.setOpacity(dotOpacity());
    painter.setPen(Qt::NoPen);
    // A glow with zero alpha means this status has no halo.
    if (dot.glow.alpha() > 0) {
        // A soft halo instead of a blurred shadow: one gradient fill per tab stays cheap.
        const qreal reach = dotSize / 2 + glowRadius;
        QRadialGradient halo(rect.center(), reach);
        QColor clear = dot.glow;
        clear.setAlpha(0);
        halo.setColorAt(0, dot.glow);
        halo.setColorAt(dotSize / 2 / reach, dot.glow);
        halo.setColorAt(1, clear);
        painter.setBrush(halo);
        painter.drawEllipse(rect.center(), reach, reach);
    }
    painter.setBrush(dot.color);
    // The dot fills the leading rectangle itself, 7 by 7.
    painter.drawEllipse(rect);
    painter.restore();
}

const QFont &TabButtonView::titleFont() const
{
    // The emphasized font is used only while active, which is why setActive also triggers a
    // resize.
    return m_isActive ? LarkType::labelEmph() : LarkType::label();
}

QColor TabButtonView::titleColor(const LarkTheme &theme) const
{
    return NavButtonLook::tabTitle(theme, m_isActive);
}

void TabButtonView::bodyClicked()
{
    emit onSelect();
}

void TabButtonView::closeMarkClicked()
{
    requestClose();
}

void TabButtonView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts only after a press on the card, with the left button held, once the pointer
    // has moved at least the platform's start distance (Manhattan length) from the press.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Clearing the press means the release after the drag is not taken as a click, and further
    // moves do not start a second drag.
    m_pressed = false;
    auto *drag = new QDrag(this);
    drag->setMimeData(makeDragData());
    drag->setPixmap(dragImage());
    // The hotspot is the press point, so the image stays under the pointer where it was grabbed;
    // the image and the widget share coordinates.
    drag->setHotSpot(m_pressPosition.toPoint());
    // exec() blocks until the drop or cancel; Move is the default action.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

QPixmap TabButtonView::dragImage()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels and tagged with the ratio, so the snapshot stays sharp
    // on high-density screens.
    QPixmap image(size() * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(cardRect(), LarkRadius::md, LarkRadius::md);
    // The card over what the bar shows beneath it, made opaque: a desktop without a compositor
    // shows a drag image's see-through pixels as black, and cuts only the clear corners away.
    const LarkTheme theme(isDark(), std::nullopt);
    // The ground is forced opaque before L2 is laid over it, so the card is opaque even when L2 is
    // translucent.
    QColor ground = theme.L0();
    ground.setAlphaF(1);
    painter.fillPath(card, ground);
    painter.fillPath(card, theme.L2());
    // The clip keeps render() inside the rounded card; the shadow margin and corners stay
    // transparent.
    painter.setClipPath(card);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void TabButtonView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Same menu as the sidebar row's; both actions go through the dialog helpers above.
    menu->addAction(QStringLiteral("Rename Tab"), this, &TabButtonView::requestRename);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close Tab"), this, &TabButtonView::requestClose);
    menu->popup(event->globalPos());
}

void TabButtonView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying text are accepted on entry; any other drag is left unaccepted.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TabButtonView::dropEvent(QDropEvent *event)
{
    // Accepted whatever it carries; the bar decides whether it names a tab.
    event->acceptProposedAction();
    // A drop with no text is reported as an empty string.
    emit textDropped(event->mimeData()->hasText() ? event->mimeData()->text() : QString());
}

} // namespace wendlark
