#pragma once

#include "views/tabs/TabButtonBase.h"

namespace wendlark {

// The strip's tab of the command-line help, there only while it is the selected content, so it
// is always drawn selected; its body does nothing and its close mark closes it.
class HelpTabButton : public TabButtonBase {
    Q_OBJECT

public:
    explicit HelpTabButton(QWidget *parent = nullptr);

    QString displayedTitle() const override;

signals:
    void onClose();

protected:
    QSizeF leadingSize() const override;
    void paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme) override;
    const QFont &titleFont() const override;
    QColor titleColor(const LarkTheme &theme) const override;
    bool looksActive() const override { return true; }
    void closeMarkClicked() override { emit onClose(); }
};

} // namespace wendlark
