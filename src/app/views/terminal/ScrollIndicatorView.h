#pragma once

#include "style/LarkTheme.h"
#include "style/TimingCurve.h"

#include <QWidget>

class QVariantAnimation;

namespace wendlark {

class TerminalSession;

// The thin thumb along the right edge of a terminal area that stands in for the terminal's own
// scroll bar: it shows the scroll position (the newest output at the top of its track) and
// dragging it scrolls. It follows the terminal's reports of new content and of scrolling, and
// does nothing while the terminal stands still. The widget fills the area but takes the pointer
// only over the thumb, and not at all while the terminal cannot scroll.
class ScrollIndicatorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMs = 180;
    static constexpr int dragColourMs = TimingCurve::hoverFadeMs;

    ScrollIndicatorView(TerminalSession &session, bool isDark, QWidget *parent = nullptr);

    void setDark(bool dark);

    bool canScroll() const { return m_canScroll; }
    double position() const { return m_position; }
    bool isDragging() const { return m_dragging; }
    QRectF thumbFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The terminal reported new content or a scroll: the thumb follows it.
    void followTerminal();
    void dragTo(qreal globalY);
    void updateHitArea();
    // Repaints `area` (in this widget) on every widget the thumb was drawn over.
    void exposeBeneath(const QRect &area);
    void animate(QVariantAnimation *animation, qreal to);

    TerminalSession &m_session;
    LarkTheme m_theme;
    bool m_canScroll = false;
    double m_position = 0;
    bool m_dragging = false;
    double m_dragStartPosition = 0;
    qreal m_dragStartY = 0;
    qreal m_opacity = 0;
    qreal m_dragTint = 0; // 0 resting colour, 1 dragging colour
    QVariantAnimation *m_fade = nullptr;
    QVariantAnimation *m_tint = nullptr;
};

} // namespace wendlark
