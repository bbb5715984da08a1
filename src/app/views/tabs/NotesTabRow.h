#pragma once

#include "views/tabs/SidebarRowFrame.h"

namespace wendlark {

// The notes tab in the sidebar's list: "My Notes" with its symbol, selected by a click, closed at
// once (the notes stay) by its close mark, which is always there.
class NotesTabRow : public SidebarRowFrame {
    Q_OBJECT

public:
    explicit NotesTabRow(QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_isActive; }

signals:
    void selectRequested();
    void closeRequested();

protected:
    bool looksActive() const override { return m_isActive; }
    QString titleText() const override;
    void paintLeading(QPainter &painter, const QRectF &place) const override;

private:
    bool m_isActive = false;
};

} // namespace wendlark
