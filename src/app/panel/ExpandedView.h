#pragma once

#include "state/SelectedContent.h"

#include "geometry/ResizeEdge.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace wendlark {

class EmptySessionsView;
class HelpTabFullView;
class LarkState;
class NavBarView;
class NoticeLine;
class NotesTabFullView;
class ResizeHandleView;
class SidebarNavView;
class TerminalContainerView;
class TerminalSessionView;

// The expanded panel: a rounded card holding the tab navigation (the sidebar column or the top
// bar, by the tab layout), the selected tab's content (the notes tab, the help tab or the active
// session's terminal), an empty state while no session is active, and invisible resize handles on
// every side and corner away from the docked edge. The questions its parts ask (LarkSheet) cover
// the card, one at a time, and go unanswered when the panel collapses.
class ExpandedView : public QWidget {
    Q_OBJECT

public:
    static constexpr int handleThickness = 12;

    enum class Content { terminal, notes, help, empty };

    explicit ExpandedView(LarkState &state, QWidget *parent = nullptr);

    // What the content area shows for the state as it stands.
    static Content contentFor(bool hasActiveSession, const SelectedContent &selected);
    Content content() const { return m_content; }

    QList<ResizeEdge> handleEdges() const;
    TerminalContainerView *terminalContainer() const { return m_container; }
    // The active session's terminal host, while the terminal is the content.
    TerminalSessionView *terminalArea() const;
    NavBarView *navBar() const { return m_navBar; }
    SidebarNavView *sidebar() const { return m_sidebar; }
    QWidget *emptyState() const;
    // The line that says the settings could not be saved; hidden while they can.
    QLabel *settingsSaveProblem() const { return m_saveProblem; }
    // The line that says what the desktop session cannot do; hidden while there is nothing to say.
    NoticeLine *sessionNotice() const { return m_sessionNotice; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showLayout();
    void showContent();
    void applyAppearance();
    void cancelSheetOnCollapse();
    void rebuildHandles();
    void layoutChildren();
    void showSaveProblem();
    void showSessionNotice();

    LarkState &m_state;
    Content m_content = Content::empty;
    NavBarView *m_navBar = nullptr;
    SidebarNavView *m_sidebar = nullptr;
    TerminalContainerView *m_container = nullptr;
    NotesTabFullView *m_notesTab = nullptr;
    HelpTabFullView *m_helpTab = nullptr;
    EmptySessionsView *m_empty = nullptr;
    QList<ResizeHandleView *> m_handles;
    QLabel *m_saveProblem = nullptr;
    NoticeLine *m_sessionNotice = nullptr;
};

} // namespace wendlark
