#include "TerminalSessionView.h"

#include "TerminalSession.h"
#include "TerminalWrapperView.h"
#include "WendlarkTerminalView.h"

namespace wendlark {

TerminalSessionView::TerminalSessionView(TerminalSession *session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    m_wrapper = makeWrapper();
}

void TerminalSessionView::setSession(TerminalSession *session)
{
    if (session == m_session && (!session || m_wrapper->terminal()))
        return;
    // A new wrapper per shown session, so its first layout starts that session if it has not
    // started yet.
    m_session = session;
    TerminalWrapperView *old = m_wrapper;
    m_wrapper = makeWrapper();
    old->hide();
    old->deleteLater();
}

TerminalWrapperView *TerminalSessionView::makeWrapper()
{
    // Filled before it is shown: its first layout must find the terminal and the callback.
    auto *wrapper = new TerminalWrapperView(this);
    wrapper->setGeometry(rect());
    if (m_session) {
        QPointer<TerminalSession> session = m_session;
        wrapper->setOnFirstLayout([session] {
            if (session)
                session->startProcessIfNeeded();
        });
        wrapper->hold(m_session->terminalView());
    }
    wrapper->show();
    return wrapper;
}

void TerminalSessionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_wrapper->setGeometry(rect());
}

} // namespace wendlark
