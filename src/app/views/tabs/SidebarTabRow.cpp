/*
 * Draws one terminal session as a sidebar row on top of SidebarRowFrame. The frame lays out and
 * paints the row, and calls back here for the title text and the status dot. The row owns an
 * AttentionPulse and feeds it the session's effective status; every session change or pulse tick
 * repaints. The frame's click signals become selectRequested or a close request. The close and
 * rename dialogs come from TabDialogs, which emit closeRequested or renameRequested only once the
 * user has answered, or, for a close that needs no question, at once.
 */
#include "views/tabs/SidebarTabRow.h"

#include "models/TerminalSession.h"
#include "style/LarkTheme.h"
#include "views/tabs/TabDialogs.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>

namespace wendlark {

// Only live and attn get a halo, and only attn follows the pulse. The halo is the dot's colour
// with its alpha scaled by glowOpacity, so an opaque dot colour gives a glow of alpha 0.53.
SidebarTabRow::DotLook SidebarTabRow::dotLook(SessionStatus effectiveStatus, const LarkTheme &theme)
{
    auto glowOf = [](QColor color) {
        color.setAlphaF(float(color.alphaF() * glowOpacity));
        return color;
    };
    switch (effectiveStatus) {
    case SessionStatus::idle: return {theme.dotIdle(), std::nullopt, false};
    case SessionStatus::live: return {theme.dotLive(), glowOf(theme.dotLive()), false};
    case SessionStatus::attn: return {theme.dotAttn(), glowOf(theme.dotAttn()), true};
    case SessionStatus::dead:
        // Grey, not the top bar's red: an ended shell in a list of rows reads as quiet.
        return {theme.fgMute(), std::nullopt, false};
    }
    // Reached only when the status matches none of the cases above; such a status draws as idle.
    return {theme.dotIdle(), std::nullopt, false};
}

SidebarTabRow::SidebarTabRow(TerminalSession &session, QWidget *parent)
    : SidebarRowFrame(parent)
    , m_session(session)
    , m_pulse(new AttentionPulse(this))
{
    setObjectName(QStringLiteral("sidebarTabRow"));
    // qOverload picks QWidget's argument-free update slot, so each pulse tick repaints the row.
    connect(m_pulse, &AttentionPulse::opacityChanged, this, qOverload<>(&QWidget::update));
    connect(this, &SidebarRowFrame::bodyClicked, this, &SidebarTabRow::selectRequested);
    connect(this, &SidebarRowFrame::closeClicked, this, &SidebarTabRow::requestClose);
    connect(&session, &TerminalSession::titleChanged, this, qOverload<>(&QWidget::update));
    connect(&session, &TerminalSession::statusChanged, this, qOverload<>(&QWidget::update));
    connect(&session, &TerminalSession::effectiveStatusChanged, this, [this] {
        // The pulse must learn the new status before the repaint, so that paintLeading reads the
        // new opacity.
        m_pulse->setEffectiveStatus(m_session.effectiveStatus());
        update();
    });
    // Seeded with the current status, so a session that already waits on the user pulses from the
    // start; settleLook then takes the resting look without easing.
    m_pulse->setEffectiveStatus(session.effectiveStatus());
    settleLook();
}

void SidebarTabRow::setActive(bool active)
{
    // An unchanged flag returns early, so a repeated call does not restart the background easing.
    if (m_isActive == active)
        return;
    m_isActive = active;
    refreshLook();
}

qreal SidebarTabRow::dotOpacity() const
{
    return m_pulse->opacity();
}

bool SidebarTabRow::isPulsing() const
{
    return m_pulse->isPulsing();
}

QString SidebarTabRow::titleText() const
{
    return m_session.title();
}

void SidebarTabRow::paintLeading(QPainter &painter, const QRectF &place) const
{
    const DotLook look = dotLook(m_session.effectiveStatus(), LarkTheme(isDark(), std::nullopt));
    painter.save();
    painter.setPen(Qt::NoPen);
    // Only an attn dot takes the pulse's opacity; every other status draws fully opaque.
    painter.setOpacity(look.followsPulse ? dotOpacity() : 1.0);
    const QPointF centre = place.center();
    if (look.glow) {
        // A soft halo of the glow's radius around the dot, cheaper than a blur.
        const qreal reach = dotSize / 2 + glowRadius;
        // With dotSize 8 and glowRadius 4, reach is 8: the glow stays solid out to stop 4/8 = 0.5,
        // which is the dot's edge, then fades to clear at 8. The dot is then painted over the
        // solid part.
        QRadialGradient halo(centre, reach);
        QColor clear = *look.glow;
        clear.setAlphaF(0);
        halo.setColorAt(0, *look.glow);
        halo.setColorAt(dotSize / 2 / reach, *look.glow);
        halo.setColorAt(1, clear);
        painter.setBrush(halo);
        painter.drawEllipse(centre, reach, reach);
    }
    painter.setBrush(look.color);
    painter.drawEllipse(centre, dotSize / 2, dotSize / 2);
    painter.restore();
}

void SidebarTabRow::requestClose()
{
    // The default button is Cancel. TabDialogs either calls the lambda at once or connects it to
    // the sheet's answer with this row as context.
    TabDialogs::requestClose(this, LarkTheme(isDark(), std::nullopt), m_session,
                             TabDialogs::CloseDefault::cancel, [this] { emit closeRequested(); });
}

void SidebarTabRow::requestRename()
{
    TabDialogs::rename(this, LarkTheme(isDark(), std::nullopt), m_session.title(),
                       [this](const QString &title) { emit renameRequested(title); });
}

void SidebarTabRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is parented to the row and deletes itself when closed. popup() does not block, so
    // the chosen action runs later through the connected slot.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sidebarTabRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Rename Tab"), this, &SidebarTabRow::requestRename);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close Tab"), this, &SidebarTabRow::requestClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace wendlark
