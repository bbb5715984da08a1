#include "AccentColorCard.h"

#include "LarkType.h"

#include <QVBoxLayout>

namespace wendlark {

AccentColorCard::AccentColorCard(LarkState *state, QWidget *parent)
    : SettingsCard(state, parent)
{
    auto *title = new SettingsText(state, QStringLiteral("Accent Color"), LarkType::formValue(),
                                   &LarkTheme::fg, this);
    title->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    contentLayout()->addWidget(title);
}

} // namespace wendlark
