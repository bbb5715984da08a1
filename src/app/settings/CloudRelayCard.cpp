#include "CloudRelayCard.h"

#include "LarkType.h"

#include <QVBoxLayout>

namespace wendlark {

CloudRelayCard::CloudRelayCard(LarkState *state, QWidget *parent)
    : SettingsCard(state, parent)
{
    auto *title = new SettingsText(state, QStringLiteral("Cloud Relay"), LarkType::formValue(),
                                   &LarkTheme::fg, this);
    title->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    contentLayout()->addWidget(title);
}

} // namespace wendlark
