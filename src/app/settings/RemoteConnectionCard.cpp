#include "RemoteConnectionCard.h"

#include "LarkType.h"

#include <QVBoxLayout>

namespace wendlark {

RemoteConnectionCard::RemoteConnectionCard(LarkState *state, QWidget *parent)
    : SettingsCard(state, parent)
{
    auto *title = new SettingsText(state, QStringLiteral("Remote Connection"), LarkType::formValue(),
                                   &LarkTheme::fg, this);
    title->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    contentLayout()->addWidget(title);
}

} // namespace wendlark
