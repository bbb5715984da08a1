#include "DockHeightSliderView.h"

#include "LarkState.h"

namespace wendlark {

DockHeightSliderView::DockHeightSliderView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace wendlark
