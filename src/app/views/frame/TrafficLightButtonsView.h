#pragma once

#include "style/TimingCurve.h"
#include "views/frame/TrafficLightMetrics.h"

#include <QRectF>
#include <QWidget>

#include <optional>

class QPropertyAnimation;

namespace wendlark {

class LarkState;

// The expanded panel's own window buttons, since it has no title bar: close (quits the
// application), minimise (always disabled) and zoom (between the largest and the smallest panel
// size). Hovering over the group shows the glyphs of the enabled buttons while the panel window
// is active; while it is not, every button is grey.
class TrafficLightButtonsView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal glyphOpacity READ glyphOpacity WRITE setGlyphOpacity)

public:
    enum class Button { close, minimize, zoom };
    Q_ENUM(Button)

    static constexpr int hoverFadeMs = TimingCurve::hoverFadeMs;

    explicit TrafficLightButtonsView(LarkState &state, QWidget *parent = nullptr);

    const TrafficLightMetrics &metrics() const { return m_metrics; }
    // The button's circle's bounding square, in widget coordinates.
    QRectF buttonRect(Button button) const;
    bool isButtonEnabled(Button button) const { return button != Button::minimize; }

    bool isHovered() const { return m_isHovered; }
    // 0 without glyphs, 1 with; eases between them as the pointer enters and leaves.
    qreal glyphOpacity() const { return m_glyphOpacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void setGlyphOpacity(qreal opacity);
    std::optional<Button> buttonAt(QPointF position) const;
    void trigger(Button button);
    void paintButton(QPainter &painter, Button button, bool active) const;

    LarkState &m_state;
    TrafficLightMetrics m_metrics;
    bool m_isHovered = false;
    qreal m_glyphOpacity = 0;
    std::optional<Button> m_pressed;
    QPropertyAnimation *m_fade = nullptr;
};

} // namespace wendlark
