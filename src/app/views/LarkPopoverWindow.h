#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace wendlark {

// The popup window of a LarkPopover: a rounded card with an arrow holding one content widget,
// hanging below its trigger (arrow on top) or standing beside it (arrow on the side that faces it).
// It reports every hide so the popover can tell a close by the desktop from its own.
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
    enum class ArrowEdge { top, left, right };

    // Shows the window with its arrow tip at `tip` (global), kept inside `screen` (global).
    void showBelow(QPoint tip, const QRect &screen);
    // Shows the window on the left of `anchor` (global), its arrow pointing at the middle of the
    // anchor's left edge; beyond its right edge, pointing back at it, where the screen has no
    // room on the left.
    void showBeside(const QRect &anchor, const QRect &screen);
    ArrowEdge arrowEdge() const { return m_edge; }

signals:
    void hidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPainterPath outline() const;
    void applyMask();
    void setArrowEdge(ArrowEdge edge);
    void showAt(QPoint topLeft);

    QWidget *m_content = nullptr;
    QColor m_fill;
    QColor m_stroke;
    ArrowEdge m_edge = ArrowEdge::top;
    // Along the arrow's edge: x for the top edge, y for a side.
    int m_arrowAt = 0;
};

} // namespace wendlark
