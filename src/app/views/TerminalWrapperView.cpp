#include "TerminalWrapperView.h"

#include "WendlarkTerminalView.h"

namespace wendlark {

TerminalWrapperView::TerminalWrapperView(QWidget *parent) : QWidget(parent)
{
    // Whatever lies behind shows through where the terminal does not draw.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

TerminalWrapperView::~TerminalWrapperView()
{
    if (QWidget *held = terminal()) {
        held->hide();
        held->setParent(nullptr);
    }
}

QWidget *TerminalWrapperView::terminal() const
{
    return m_terminal && m_terminal->parentWidget() == this ? m_terminal.data() : nullptr;
}

void TerminalWrapperView::hold(QWidget *terminal)
{
    if (terminal == this->terminal())
        return;
    m_terminal = terminal;
    terminal->setParent(this);
    terminal->setGeometry(rect());
    terminal->show();
    layoutTerminal();
}

void TerminalWrapperView::setOnFirstLayout(std::function<void()> callback)
{
    m_onFirstLayout = std::move(callback);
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
    if (width() < WendlarkTerminalView::minimumStartSize
        || height() < WendlarkTerminalView::minimumStartSize || !isVisible())
        return;
    QWidget *held = terminal();
    if (held && held->geometry() != rect())
        held->setGeometry(rect());
    // The first layout starts the tab: it counts only once there is a tab to start and someone
    // to start it, else a wrapper shown before it was filled would never start its tab.
    if (m_hasCalledFirstLayout || !held || !m_onFirstLayout)
        return;
    m_hasCalledFirstLayout = true;
    m_onFirstLayout();
}

} // namespace wendlark
