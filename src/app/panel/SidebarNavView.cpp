#include "SidebarNavView.h"

#include "LarkState.h"

namespace wendlark {

SidebarNavView::SidebarNavView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
}

QSize SidebarNavView::sizeHint() const
{
    return {180, 400};
}

} // namespace wendlark
