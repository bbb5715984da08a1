#include "views/terminal/TerminalSessionView.h"

#include "models/TerminalSession.h"
#include "views/terminal/WendlarkTerminalView.h"

namespace wendlark {

TerminalSessionView::TerminalSessionView(TerminalSession *session, QWidget *parent)
    : QWidget(parent)
    , m_view(new WendlarkTerminalView(this))
{
    m_view->setCursorFollowsFocus(true);
    setFocusProxy(m_view);
    setSession(session);
}

void TerminalSessionView::setSession(TerminalSession *session)
{
    if (session == m_session)
        return;
    disconnect(m_fontConnection);
    m_view->attach(nullptr);
    m_session = session;
    if (!session)
        return;
    // The font before the engine, so the tab is fitted once, in the cells it is drawn in, and
    // the tab shown before keeps its size.
    m_view->setFont(session->font());
    m_fontConnection = connect(session, &TerminalSession::fontChanged, m_view,
                               [this] { m_view->setFont(m_session->font()); });
    m_view->attach(&session->engine());
}

void TerminalSessionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

} // namespace wendlark
