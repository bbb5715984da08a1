#pragma once

#include "geometry/ResizeEdge.h"
#include "geometry/ResizeGeometry.h"
#include "views/frame/ScreenSource.h"

#include <QWidget>

#include <optional>

namespace wendlark {

class PanelStore;

// An invisible strip or corner of the expanded panel that shows the resize cursor of its edge
// and, while dragged, resizes the panel by writing the panel's size and panelPosition
// only: the application delegate moves the window after them. Each step works from what was
// captured at the press, so the dragged sides follow the pointer, the opposite sides stay, the
// size stays within its limits and no dragged side crosses the screen's visible frame.
class ResizeHandleView : public QWidget {
    Q_OBJECT

public:
    ResizeHandleView(ResizeEdge edge, PanelStore &panel, ScreenSource screens,
                     QWidget *parent = nullptr);
    // The screens of `panel` itself (ScreenSource::of).
    ResizeHandleView(ResizeEdge edge, PanelStore &panel, QWidget *parent = nullptr);

    ResizeEdge edge() const { return m_edge; }
    // A changed edge shows its cursor at once.
    void setEdge(ResizeEdge edge);

    static Qt::CursorShape cursorShapeFor(ResizeEdge edge);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ResizeEdge m_edge;
    PanelStore &m_panel;
    ScreenSource m_screens;
    std::optional<ResizeGeometry::ResizeDrag> m_drag;
};

} // namespace wendlark
