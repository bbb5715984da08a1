#pragma once

#include "views/frame/ScreenSource.h"

#include <QPointF>
#include <QWidget>

#include <optional>

namespace wendlark {

class PanelStore;

// An invisible area by which the expanded panel is dragged; the top bar and the sidebar lie on
// it. A drag moves the panel's position with the pointer, from where it was at the press,
// and the application delegate moves the window after it (keeping it on screen there).
class DragHandleView : public QWidget {
    Q_OBJECT

public:
    DragHandleView(PanelStore &panel, ScreenSource screens, QWidget *parent = nullptr);
    explicit DragHandleView(PanelStore &panel, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Drag {
        QPointF startPointer;
        QPointF startPosition;
    };

    PanelStore &m_panel;
    ScreenSource m_screens;
    std::optional<Drag> m_drag;
};

} // namespace wendlark
