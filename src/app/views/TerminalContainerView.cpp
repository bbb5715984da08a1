#include "TerminalContainerView.h"

#include "LarkState.h"
#include "TerminalSessionView.h"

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
}

void TerminalContainerView::resizeEvent(QResizeEvent *)
{
    m_terminal->setGeometry(rect());
}

} // namespace wendlark
