#pragma once

#include "views/ScreenSource.h"

#include <QPointF>
#include <QWidget>

#include <optional>

namespace wendlark {

class LarkState;

// An invisible area by which the expanded panel is dragged; the top bar and the sidebar lie on
// it. A drag moves LarkState::panelPosition with the pointer, from where it was at the press,
// and the application delegate moves the window after it (keeping it on screen there).
class DragHandleView : public QWidget {
    Q_OBJECT

public:
    DragHandleView(LarkState &state, ScreenSource screens, QWidget *parent = nullptr);
    explicit DragHandleView(LarkState &state, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Drag {
        QPointF startPointer;
        QPointF startPosition;
    };

    LarkState &m_state;
    ScreenSource m_screens;
    std::optional<Drag> m_drag;
};

} // namespace wendlark
