#include "SettingsFooterCard.h"

#include "LarkType.h"

#include <QVBoxLayout>

namespace wendlark {

SettingsFooterCard::SettingsFooterCard(LarkState *state, QWidget *parent)
    : SettingsCard(state, parent)
{
    auto *title = new SettingsText(state, QStringLiteral("Keyboard Shortcuts"), LarkType::formValue(),
                                   &LarkTheme::fg, this);
    title->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    contentLayout()->addWidget(title);
}

} // namespace wendlark
