#pragma once

#include "PanelContentLayout.h"
#include "ResizeEdge.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace wendlark {

class DragHandleView;
class LarkState;
class ResizeHandleView;
class TerminalSessionView;
class TrafficLightButtonsView;

// The expanded panel as this build has it: a rounded card with a header that carries the window
// buttons and the active tab's title and drags the panel, the active session's terminal below it,
// and invisible resize handles on every side and corner away from the docked edge. Tab
// navigation, notes, help and the find bar are not part of it yet.
class ExpandedPanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr int handleThickness = 12;

    explicit ExpandedPanelView(LarkState *state, QWidget *parent = nullptr);

    TerminalSessionView *terminalArea() const { return m_terminalArea; }
    QList<ResizeEdge> handleEdges() const;
    // The card that frames the terminal, in this view's coordinates.
    QRect terminalRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showActiveSession();
    void applyAppearance();
    void rebuildHandles();
    void layoutChildren();
    QString activeTitle() const;
    TabLayout tabLayout() const;

    QPointer<LarkState> m_state;
    DragHandleView *m_header = nullptr;
    TrafficLightButtonsView *m_buttons = nullptr;
    TerminalSessionView *m_terminalArea = nullptr;
    QWidget *m_terminalFrame = nullptr;
    QWidget *m_corners = nullptr;
    QList<ResizeHandleView *> m_handles;
    QMetaObject::Connection m_titleConnection;
};

} // namespace wendlark
