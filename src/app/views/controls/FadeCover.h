#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace wendlark {

// Fades a widget in or out without a graphics effect: a cover laid over it paints what lies
// beneath the widget (its ancestors' own painting) at the strength the widget lacks. An opacity
// effect on a widget with opaque children leaves the ground under those children unpainted in a
// see-through window (black where no compositor blends it) and stops repainting them while it is
// installed; the cover leaves the widget's own painting alone, so the widget stays on the screen,
// takes the keyboard and is drawn whole in every frame.
class FadeCover : public QWidget {
    Q_OBJECT

public:
    // Lies over `target` as its sibling, following its place; shown whole to start with.
    explicit FadeCover(QWidget *target);

    // How much of the target shows, 0 (covered) to 1 (the cover is gone).
    void setShown(qreal shown);
    qreal shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    QPixmap ground() const;

    QPointer<QWidget> m_target;
    QPixmap m_ground;
    qreal m_shown = 1;
};

} // namespace wendlark
