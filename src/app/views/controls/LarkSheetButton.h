#pragma once

#include "style/LarkTheme.h"

#include <QAbstractButton>

namespace wendlark {

// A button of a LarkSheet: its label on a rounded plate in the panel's colours. The default button
// is filled (in the danger colour when it destroys something); the others are quiet plates with a
// hairline. It takes the keyboard focus from Tab and shows it with a ring; Space presses it.
class LarkSheetButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int height = 26;
    static constexpr int paddingH = 14;

    LarkSheetButton(const QString &text, bool destructive, const LarkTheme &theme,
                    QWidget *parent = nullptr);

    bool isDefault() const { return m_default; }
    void setDefault(bool isDefault);
    bool isDestructive() const { return m_destructive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LarkTheme m_theme;
    bool m_destructive;
    bool m_default = false;
};

} // namespace wendlark
