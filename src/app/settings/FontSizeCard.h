#pragma once

#include "settings/SettingsCard.h"
#include "views/controls/ThemeLabel.h"

namespace wendlark {

class FontStepButton;

// The font size card: the terminal font's size with a step down and up. Each step is assigned
// even at a limit, and every tab's terminal takes the size at once.
class FontSizeCard : public SettingsCard {
    Q_OBJECT

public:
    explicit FontSizeCard(PreferencesStore &preferences, QWidget *parent = nullptr);

    // The whole-number part of a size, as the card shows it.
    static QString sizeText(double size);

    FontStepButton *minusButton() const { return m_minus; }
    FontStepButton *plusButton() const { return m_plus; }
    QString valueText() const;

private:
    void showSize();

    FontStepButton *m_minus;
    FontStepButton *m_plus;
    ThemeLabel *m_value;
};

} // namespace wendlark
