#include "SettingsPopoverView.h"

#include "LarkState.h"
#include "PendingFeatureLabel.h"

#include <QVBoxLayout>

namespace wendlark {

SettingsPopoverView::SettingsPopoverView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PendingFeatureLabel(
        state, QStringLiteral("Settings are not available in this version."), this));
    setMinimumWidth(300);
}

} // namespace wendlark
