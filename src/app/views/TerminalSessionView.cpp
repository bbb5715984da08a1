#include "TerminalSessionView.h"

#include "TerminalSession.h"
#include "TerminalWrapperView.h"
#include "WendlarkTerminalView.h"

namespace wendlark {

TerminalSessionView::TerminalSessionView(TerminalSession *session, QWidget *parent)
    : QWidget(parent), m_session(session), m_wrapper(new TerminalWrapperView(this))
{
    m_wrapper->setGeometry(rect());
    update();
}

void TerminalSessionView::setSession(TerminalSession *session)
{
    if (session == m_session)
        return;
    // A new wrapper per shown session, so its first layout starts that session if it has not
    // started yet.
    m_wrapper->hide();
    m_wrapper->deleteLater();
    m_wrapper = new TerminalWrapperView(this);
    m_wrapper->setGeometry(rect());
    m_wrapper->show();
    m_session = session;
    update();
}

void TerminalSessionView::update()
{
    if (!m_session)
        return;
    QPointer<TerminalSession> session = m_session;
    m_wrapper->onFirstLayout = [session] {
        if (session)
            session->startProcessIfNeeded();
    };
    m_wrapper->hold(m_session->terminalView());
}

void TerminalSessionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_wrapper->setGeometry(rect());
}

} // namespace wendlark
