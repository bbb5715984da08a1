#include "TerminalWrapperView.h"

namespace wendlark {

TerminalWrapperView::TerminalWrapperView(QWidget *parent) : QWidget(parent)
{
    // Whatever lies behind shows through where the terminal does not draw.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

TerminalWrapperView::~TerminalWrapperView()
{
    if (m_terminal && m_terminal->parentWidget() == this) {
        m_terminal->hide();
        m_terminal->setParent(nullptr);
    }
}

void TerminalWrapperView::hold(QWidget *terminal)
{
    if (terminal == m_terminal && terminal->parentWidget() == this)
        return;
    m_terminal = terminal;
    terminal->setParent(this);
    terminal->setGeometry(rect());
    terminal->show();
    layoutTerminal();
}

void TerminalWrapperView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTerminal();
}

void TerminalWrapperView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutTerminal();
}

void TerminalWrapperView::layoutTerminal()
{
    if (width() < minLayoutDimension || height() < minLayoutDimension || !isVisible())
        return;
    if (m_terminal && m_terminal->parentWidget() == this && m_terminal->geometry() != rect())
        m_terminal->setGeometry(rect());
    if (m_hasCalledFirstLayout)
        return;
    m_hasCalledFirstLayout = true;
    if (onFirstLayout)
        onFirstLayout();
}

} // namespace wendlark
