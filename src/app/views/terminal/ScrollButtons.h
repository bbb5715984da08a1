#pragma once

#include "style/LarkTheme.h"
#include "style/TimingCurve.h"
#include "views/terminal/ScrollBurst.h"
#include "views/terminal/ScrollButtonsMarks.h"
#include "views/terminal/ScrollButtonsReveal.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QVariantAnimation;

namespace wendlark {

class TerminalSession;
class WendlarkTerminalView;

// The up and down buttons at the bottom-right corner of a terminal area. A click runs a scroll
// burst; the down button calls the reader back while older output is shown, urgently once new
// output has arrived since. It follows the terminal's reports of new content and of scrolling,
// and does nothing while the terminal stands still. The widget fills the terminal
// area but takes the pointer only over its two buttons, and only while they show: they float over
// the grid's last columns, so they fade in only when the reveal rule asks for them.
class ScrollButtons : public QWidget {
    Q_OBJECT

public:
    enum class Arrow { up, down };

    static constexpr qreal buttonSize = ScrollButtonsReveal::buttonSize;
    static constexpr qreal spacing = ScrollButtonsReveal::spacing;
    static constexpr qreal padding = ScrollButtonsReveal::padding;
    static constexpr int hoverMs = TimingCurve::hoverFadeMs;
    static constexpr int ctaMs = 180;

    ScrollButtons(TerminalSession &session, bool isDark, QWidget *parent = nullptr);

    void setDark(bool dark);
    // The terminal whose grid the buttons keep clear of; its last column decides whether the
    // buttons fit beside the grid.
    void followGrid(WendlarkTerminalView *view);

    // The button of `arrow` in an area of `size`.
    static QRectF buttonRect(Arrow arrow, QSizeF size);
    QRectF buttonRect(Arrow arrow) const { return buttonRect(arrow, size()); }

    std::optional<Arrow> hoveredArrow() const { return m_hovered; }
    // Whether the buttons show (or are fading in); hidden ones take no clicks.
    bool isShown() const { return m_shown; }
    // Their opacity on the screen now, 0 to 1, as the fade has it.
    qreal revealOpacity() const { return m_opacity; }
    bool isCallToAction(Arrow arrow) const;
    bool isUrgent(Arrow arrow) const;
    // The fill a button takes for its flags (not the animated one on screen).
    QColor targetFill(Arrow arrow) const;

    // What a click on `arrow` does.
    ScrollBurst *smoothScroll(Arrow arrow);

protected:
    // Follows the pointer over the whole terminal area, not just over the buttons.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Look {
        QColor fill;
        QColor icon;
        QVariantAnimation *animation = nullptr;
    };

    // The terminal reported new content or a scroll: the marks and the reveal follow it.
    void followTerminal();
    std::optional<Arrow> arrowAt(QPointF pos) const;
    void setHovered(std::optional<Arrow> arrow);
    QColor targetIcon(Arrow arrow) const;
    void refreshLooks(int durationMs);
    qreal gridRight() const;
    void updateReveal(bool animated);
    void paintButton(QPainter &painter, Arrow arrow);
    Look &look(Arrow arrow) { return m_looks[arrow == Arrow::up ? 0 : 1]; }

    TerminalSession &m_session;
    LarkTheme m_theme;
    ScrollButtonsMarks m_marks;
    std::optional<Arrow> m_hovered;
    std::optional<Arrow> m_pressed;
    std::array<Look, 2> m_looks;
    QPointer<WendlarkTerminalView> m_grid;
    std::optional<QPointF> m_pointer;
    bool m_shown = false;
    qreal m_opacity = 0;
    QVariantAnimation *m_reveal = nullptr;
};

} // namespace wendlark
