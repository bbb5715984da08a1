#pragma once

#include "settings/DockMapMetrics.h"

#include <QWidget>

#include <optional>

namespace wendlark {

class LarkState;

// The hand-drawn slider that sets the expanded panel's height between the state's smallest and
// largest expanded height (no taller than the panel's screen), by dragging (a press already counts) or,
// while focused, by the up and down arrow keys. Every change goes straight into the state, unrounded;
// the width is never touched. The control itself is `thumb` high and fills the widget's contents
// rectangle: the margins around it keep the 20-point focus ring whole at both ends of the track.
class DockHeightSliderView : public QWidget {
    Q_OBJECT

public:
    // Room around the control for the ring (ring offset plus half the ring's line, rounded up).
    static constexpr int ringMargin = 3;

    explicit DockHeightSliderView(LarkState &state, QWidget *parent = nullptr);

    LarkState &state() const { return m_state; }
    // Where the track and thumb are drawn, in the widget's coordinates.
    QRect controlRect() const { return contentsRect(); }
    bool isDragging() const { return m_dragging; }
    bool isHovering() const { return m_hovering; }

    // The stored height clamped into the range, as a fraction of it (0 at the low end).
    static double fraction(double height, double minH, double maxH);
    // The thumb's centre along a control of `width` for a fraction.
    static double thumbCentre(double width, double fraction);
    // The height a press or drag at `x` (control coordinates) sets; none when the control is too
    // narrow to have a track.
    static std::optional<double> heightAt(double x, double width, double minH, double maxH);
    // One arrow-key step (`step` +1 for up, -1 for down) from `height`.
    static double nudged(double height, int step, Qt::KeyboardModifiers mods, double minH, double maxH);
    // What a screen reader hears as the value: the height in whole points.
    static QString accessibleValue(double height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void dragTo(double x);
    void writeHeight(double height);

    LarkState &m_state;
    bool m_focused = false;
    bool m_hovering = false;
    bool m_dragging = false;
};

} // namespace wendlark
