#pragma once

#include "views/tabs/SidebarRowFrame.h"

namespace wendlark {

// The command-line help tab in the sidebar's list. It exists only while that tab is selected, so
// it always looks active and does not react to hover; its body is not a button. Its close mark
// deselects the help tab.
class HelpTabRow : public SidebarRowFrame {
    Q_OBJECT

public:
    explicit HelpTabRow(QWidget *parent = nullptr);

signals:
    void closeRequested();

protected:
    bool looksActive() const override { return true; }
    bool tracksHover() const override { return false; }
    QString titleText() const override;
    void paintLeading(QPainter &painter, const QRectF &place) const override;
};

} // namespace wendlark
