#pragma once

#include "style/TimingCurve.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

class QVariantAnimation;

namespace wendlark {

// What every row of the sidebar's tab list shares: 32 high and as wide as the list, a leading
// mark in an 8-point place, a title cut by width, and a close mark on a round hover-coloured spot
// at the trailing end. The row's background eases between clear, the hover fill and the active
// fill. A row cannot paint its shadow outside itself, so the list paints it behind the row
// (paintShadow) while castsShadow() holds.
class SidebarRowFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;
    static constexpr int padding = 8;
    static constexpr int spacing = 8;
    static constexpr int leadingSize = 8;
    static constexpr int closeMarkSize = 16;
    static constexpr int fadeMs = TimingCurve::hoverFadeMs;
    static constexpr int closeMarkFadeMs = 100;

    explicit SidebarRowFrame(QWidget *parent = nullptr);

    void setDark(bool dark);
    bool isDark() const { return m_isDark; }
    bool isHovered() const { return m_isHovered; }

    // Where the parts lie now; the close mark's rectangle is empty while the mark is absent.
    QRectF leadingRect() const;
    QRect titleRect() const;
    QRectF closeMarkRect() const;
    bool hasCloseMark() const { return closeMarkPresent(); }
    // The title as drawn: whole, or cut at the end with "…" where it is wider than its place.
    QString displayedTitle() const;
    const QFont &titleFont() const;
    QColor titleColor() const;
    // The settled background for the current state (the painted one eases towards it).
    QColor background() const;
    bool castsShadow() const;
    // The soft black shadow an active row casts in the dark appearance: radius 3, 1 down.
    static void paintShadow(QPainter &painter, const QRectF &rowRect);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void bodyClicked();
    void closeClicked();
    // The look changed in a way the list's shadow follows.
    void lookChanged();

protected:
    virtual bool looksActive() const = 0;
    virtual bool tracksHover() const { return true; }
    virtual bool hasTopHighlight() const { return false; }
    virtual bool closeMarkPresent() const { return true; }
    virtual QString titleText() const = 0;
    virtual bool titleIsEmphasized() const { return true; }
    virtual QColor contentColor() const;
    virtual void paintLeading(QPainter &painter, const QRectF &place) const = 0;

    // Subclasses call refreshLook() after a change of what the row shows (it eases there), and
    // settleLook() once built (no easing).
    void refreshLook();
    void settleLook();

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF closeMarkPlace() const;
    QColor paintedBackground() const;
    void paintCloseMark(QPainter &painter) const;

    bool m_isDark = true;
    bool m_isHovered = false;
    bool m_pressed = false;
    bool m_closeShown = false;
    QColor m_fadeFrom;
    QColor m_fadeTo;
    qreal m_closeOpacity = 0;
    QVariantAnimation *m_backgroundFade;
    QVariantAnimation *m_closeFade;
};

} // namespace wendlark
