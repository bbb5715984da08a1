#pragma once

#include <QWidget>

class QVariantAnimation;

namespace wendlark {

// A layer laid over a terminal area that comes and goes with a short fade. It takes every click
// on it while it is shown, so nothing reaches the terminal beneath; while it fades out it takes
// none. Subclasses paint with opacity().
class TerminalOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMs = 150;

    explicit TerminalOverlay(QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    // Shows the overlay and fades it in.
    void fadeIn();
    // Fades it out, then deletes it.
    void fadeOutAndDelete();
    bool isLeaving() const { return m_leaving; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QVariantAnimation *m_fade;
    qreal m_opacity = 0;
    bool m_leaving = false;
};

} // namespace wendlark
