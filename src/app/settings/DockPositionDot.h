#pragma once

#include <QWidget>

namespace wendlark {

class DockPositionMapView;
class PreferencesStore;

// The position map's dot: a round 28-point target around a 16-point dot that takes focus, shows a
// focus or hover ring, shrinks a little while dragged, and hands drags and arrow keys to its map.
class DockPositionDot : public QWidget {
    Q_OBJECT

public:
    DockPositionDot(PreferencesStore &preferences, DockPositionMapView *map);

    // Places the dot's centre at `centre` in the map's coordinates, fractions included.
    void placeCentre(QPointF centre);
    QPointF centreInMap() const { return m_centre + pos(); }

    bool isDragging() const { return m_dragging; }
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The hit shape is the target's circle, not its square.
    bool hits(QPointF p) const;
    void setHovering(bool hovering);

    PreferencesStore &m_preferences;
    DockPositionMapView *m_map;
    // The centre in the dot's own coordinates: the widget sits on whole pixels, the dot need not.
    QPointF m_centre;
    bool m_focused = false;
    bool m_hovering = false;
    bool m_dragging = false;
};

} // namespace wendlark
