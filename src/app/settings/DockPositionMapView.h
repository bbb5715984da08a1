#pragma once

#include "settings/DisplayGeometry.h"

#include <QWidget>

class QScreen;

namespace wendlark {

class DockPositionDot;
class LarkState;

// A miniature map of every connected screen with a dot for the expanded panel's position. Dragging
// the dot, or the arrow keys while it has focus, move the panel: each move writes the state's
// panel position (screen space, y up), kept inside the union of the screens and unrounded. The
// screens are read afresh on every drawing, from the same source the state uses, and the map is
// drawn again whenever the desktop adds, removes or resizes a screen.
class DockPositionMapView : public QWidget {
    Q_OBJECT

public:
    explicit DockPositionMapView(LarkState &state, QWidget *parent = nullptr);

    LarkState &state() const { return m_state; }
    // The focusable, draggable dot; it carries the control's accessible name and value.
    QWidget *dot() const;
    bool isDragging() const;

    // The screens as the map draws them now.
    DisplayGeometry displayGeometry() const;

    // One arrow-key move of `position` (dx, dy each -1, 0 or +1; dy > 0 is up on the screen):
    // with Shift to the union's edge in that direction, else by the fine step with Alt (Option)
    // or the normal step, and kept inside the union.
    static QPointF nudged(QPointF position, int dx, int dy, Qt::KeyboardModifiers mods,
                          const DisplayGeometry &geo);
    // What a screen reader hears as the dot's value: the position in whole points.
    static QString accessibleValue(QPointF position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class DockPositionDot;

    void dragDotTo(QPointF mapPoint);
    void nudge(int dx, int dy, Qt::KeyboardModifiers mods);
    void placeDot();
    void watchScreen(QScreen *screen);
    void screensChanged();

    LarkState &m_state;
    DockPositionDot *m_dot;
};

} // namespace wendlark
