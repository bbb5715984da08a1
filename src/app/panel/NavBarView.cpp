#include "NavBarView.h"

#include "LarkState.h"

namespace wendlark {

NavBarView::NavBarView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
}

QSize NavBarView::sizeHint() const
{
    // Two rows of 40 and 32 with their divider, and the bar's outer padding.
    return {400, 8 + 40 + 1 + 32 + 6};
}

} // namespace wendlark
