#include "FontSizeCard.h"

#include "LarkType.h"

#include <QVBoxLayout>

namespace wendlark {

FontSizeCard::FontSizeCard(LarkState *state, QWidget *parent)
    : SettingsCard(state, parent)
{
    auto *title = new SettingsText(state, QStringLiteral("Font Size"), LarkType::formValue(),
                                   &LarkTheme::fg, this);
    title->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    contentLayout()->addWidget(title);
}

} // namespace wendlark
