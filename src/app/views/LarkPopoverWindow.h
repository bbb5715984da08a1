#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace wendlark {

// The popup window of a LarkPopover: a rounded card with an arrow at the top centre holding one
// content widget. It reports every hide so the popover can tell a close by the desktop from its
// own.
class LarkPopoverWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int arrowHeight = 7;
    static constexpr int arrowWidth = 16;
    static constexpr int border = 1;

    LarkPopoverWindow();

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void setColors(const QColor &fill, const QColor &stroke);
    // Shows the window with its arrow tip at `tip` (global), kept inside `screen` (global).
    void showBelow(QPoint tip, const QRect &screen);

signals:
    void hidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPainterPath outline() const;
    void applyMask();

    QWidget *m_content = nullptr;
    QColor m_fill;
    QColor m_stroke;
    int m_arrowX = 0;
};

} // namespace wendlark
