#include "PanelHeightCard.h"

#include "LarkType.h"

#include <QVBoxLayout>

namespace wendlark {

PanelHeightCard::PanelHeightCard(LarkState *state, QWidget *parent)
    : SettingsCard(state, parent)
{
    auto *title = new SettingsText(state, QStringLiteral("Panel Height"), LarkType::formValue(),
                                   &LarkTheme::fg, this);
    title->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    contentLayout()->addWidget(title);
}

} // namespace wendlark
