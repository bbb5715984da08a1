#pragma once

#include "platform/KeyboardHandback.h"
#include "shell/PanelWindow.h"

#include <QList>
#include <QPoint>
#include <QWidget>


namespace wendlark {

// The one window of the panel: frameless, above other windows, on every desktop, left out of
// taskbars, with a translucent background. As a pill it ignores the mouse (through XWayland it
// takes the pointer over its own small area, the only way the X server sees it come) and never
// takes the keyboard; expanded it takes the keyboard when made key and hands it back to the
// application that had it when it resigns. Frames come in screen space and become Qt geometry
// here, in one place (ScreenCoordinates).
class WendlarkPanel : public QWidget, public PanelWindow {
    Q_OBJECT

public:
    explicit WendlarkPanel(const ScreenRect &contentRect, QWidget *parent = nullptr);

    ScreenRect frame() const override { return m_frame; }
    void setFrame(const ScreenRect &frame) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void makeKey() override;
    void resignKey() override;

    // Whether the panel has the keyboard.
    bool isKey() const;

    // Makes `view` the panel's only content, filling it.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_contentView; }

    // Shows the panel above other windows without taking the keyboard.
    void orderFront();

signals:
    // The window moved to `origin` (screen space) other than by setFrame: a user's move.
    void onMoved(QPointF origin);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handBackOncePopupsClose();
    bool isTransparentForInput() const;

    ScreenRect m_frame;
    bool m_handBackPending = false;
    bool m_ignoresMouse = false;
    bool m_keyPendingExpose = false;
    QWidget *m_contentView = nullptr;
    KeyboardHandback m_handback;
    // Where we put the window lately: the window system reports these moves later than they
    // happen, some of them after we moved the window on again.
    QList<QPoint> m_ownPositions;
};

} // namespace wendlark
