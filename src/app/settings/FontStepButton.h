#pragma once

#include <QAbstractButton>

namespace wendlark {

class PreferencesStore;

// The font size card's "minus" and "plus": a small symbol on a rounded group background. Never
// disabled: at a limit it still acts and leaves the size where it is.
class FontStepButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 20;

    FontStepButton(PreferencesStore &preferences, const QString &symbol, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
    QString m_symbol;
};

} // namespace wendlark
