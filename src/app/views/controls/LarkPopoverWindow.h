#pragma once

#include "geometry/PopoverGeometry.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace wendlark {

// The popup window of a LarkPopover: a rounded card with an arrow holding one content widget,
// standing on one side of its trigger with the arrow on the edge that faces it, kept inside the
// screen's available area (PopoverGeometry); placed again whenever its content changes its size.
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
    using Side = PopoverGeometry::Side;
    using ArrowEdge = PopoverGeometry::ArrowEdge;

    // Shows the window on the `preferred` side of `anchor`, or on another where that one has no
    // room, inside `available` (an invalid rectangle: anywhere). Both in Qt's global space; the
    // anchor may be a line (no height or no width) to point at one of its ends.
    void showNextTo(const QRectF &anchor, Side preferred, const QRect &available);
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
    void place();

    QWidget *m_content = nullptr;
    QColor m_fill;
    QColor m_stroke;
    ArrowEdge m_edge = ArrowEdge::top;
    // Along the arrow's edge: x for the top and bottom edges, y for a side.
    int m_arrowAt = 0;
    QRectF m_anchor;
    Side m_preferred = Side::below;
    QRect m_available;
    bool m_placing = false;
};

} // namespace wendlark
