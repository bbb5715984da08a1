/*
 * Hosts one TerminalSessionView, places it in PanelContentLayout's terminal area on every resize,
 * and paints the remaining padding in the theme's terminal background. Calls for the session pass
 * straight through to that view.
 */
#include "TerminalContainerView.h"

#include "LarkState.h"
#include "PanelContentLayout.h"
#include "TerminalSessionView.h"

#include <QPainter>

namespace wendlark {

TerminalContainerView::TerminalContainerView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_terminal(new TerminalSessionView(nullptr, this))
{
}

TerminalSession *TerminalContainerView::session() const
{
    return m_terminal->session();
}

void TerminalContainerView::setSession(TerminalSession *session)
{
    m_terminal->setSession(session);
}

void TerminalContainerView::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void TerminalContainerView::paintEvent(QPaintEvent *)
{
    // The padding around the text is the terminal's own colour.
    if (m_state)
        QPainter(this).fillRect(rect(), m_state->theme().nsTermBg());
}

void TerminalContainerView::resizeEvent(QResizeEvent *)
{
    // Recomputed from the new size each time, so the terminal follows the container's size.
    m_terminal->setGeometry(PanelContentLayout::terminalAreaInContent(size()).toRect());
}

} // namespace wendlark
