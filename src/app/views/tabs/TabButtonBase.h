#pragma once

#include <QWidget>

class QVariantAnimation;

namespace wendlark {

class LarkTheme;

// The frame that the strip's tab buttons share: leading mark, title, close mark, padding 8, at
// least 24 high, rounded fill with its border, the raised shadow of the selected tab, and hover
// and selection changes eased in. Subclasses say what they show and what the clicks do.
class TabButtonBase : public QWidget {
    Q_OBJECT

public:
    static constexpr int tabHeight = 24;
    static constexpr int padding = 8;
    static constexpr int spacing = 8;
    static constexpr int closeMarkSize = 14;
    // Room around the card for its shadow; the strip puts no gap of its own between tabs.
    static constexpr int shadowMargin = 2;

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    bool isHovered() const { return m_hovered; }
    // Where the card and the close mark lie, in widget coordinates.
    QRectF cardRect() const;
    QRectF closeMarkRect() const;
    // Whether the close mark takes clicks now.
    virtual bool closeMarkClickable() const { return true; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    TabButtonBase(int fadeMs, QWidget *parent);

    virtual QSizeF leadingSize() const = 0;
    virtual void paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme) = 0;
    virtual QString displayedTitle() const = 0;
    virtual const QFont &titleFont() const = 0;
    virtual QColor titleColor(const LarkTheme &theme) const = 0;
    virtual bool looksActive() const = 0;
    virtual bool hasTopHighlight() const { return false; }
    virtual qreal closeMarkOpacity() const { return 1.0; }
    virtual void bodyClicked() {}
    virtual void closeMarkClicked() = 0;

    // Eased 0..1 amounts of hover and of the active look, for painting.
    qreal hoverAmount() const { return m_hoverAmount; }
    qreal activeAmount() const { return m_activeAmount; }
    // Subclasses call this when their active flag changes.
    void activeChanged();
    void contentChanged();

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    QPointF m_pressPosition;
    bool m_pressed = false;

private:
    int titleWidth() const;
    void animate(QVariantAnimation *animation, qreal from, qreal to);

    bool m_dark = true;
    bool m_hovered = false;
    bool m_pressedOnClose = false;
    qreal m_hoverAmount = 0;
    qreal m_activeAmount = 0;
    int m_fadeMs;
    QVariantAnimation *m_hoverFade;
    QVariantAnimation *m_activeFade;
};

} // namespace wendlark
