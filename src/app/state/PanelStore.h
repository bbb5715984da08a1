#pragma once

#include "base/LarkStateTypes.h"
#include "geometry/ScreenLayout.h"
#include "geometry/ScreenRect.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace wendlark {

class PreferencesStore;

// What the panel is doing and where it is: expanded, pinned, its transition, the dock and the
// pill, its frame, and the panel's own view flags (popovers, find bar, notices). The one owner of
// the pin, the size and the dock (with the panel's place): restored from the settings at start
// and handed to the preferences store at each change, which writes it at once. Main thread only.
// Every setter notifies only when the value changes.
class PanelStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setIsExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setIsPinned NOTIFY isPinnedChanged)
    Q_PROPERTY(wendlark::TransitionPhase transitionPhase READ transitionPhase WRITE setTransitionPhase
                   NOTIFY transitionPhaseChanged)
    Q_PROPERTY(
        QPointF panelPosition READ panelPosition WRITE setPanelPosition NOTIFY panelPositionChanged)
    Q_PROPERTY(
        double pillEdgeOffset READ pillEdgeOffset WRITE setPillEdgeOffset NOTIFY pillEdgeOffsetChanged)
    Q_PROPERTY(
        wendlark::PillCorner pillCorner READ pillCorner WRITE setPillCorner NOTIFY pillCornerChanged)
    Q_PROPERTY(QSizeF expandedSize READ expandedSize WRITE setExpandedSize NOTIFY expandedSizeChanged)
    Q_PROPERTY(
        wendlark::ScreenEdge dockedEdge READ dockedEdge WRITE setDockedEdge NOTIFY dockedEdgeChanged)
    Q_PROPERTY(
        bool isWindowActive READ isWindowActive WRITE setIsWindowActive NOTIFY isWindowActiveChanged)
    Q_PROPERTY(bool isMaximized READ isMaximized WRITE setIsMaximized NOTIFY isMaximizedChanged)
    Q_PROPERTY(bool fillsScreen READ fillsScreen WRITE setFillsScreen NOTIFY fillsScreenChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY showAboutChanged)
    Q_PROPERTY(bool showNotes READ showNotes WRITE setShowNotes NOTIFY showNotesChanged)
    Q_PROPERTY(
        bool showCommandHelp READ showCommandHelp WRITE setShowCommandHelp NOTIFY showCommandHelpChanged)
    Q_PROPERTY(bool notesMenuCollapsed READ notesMenuCollapsed WRITE setNotesMenuCollapsed NOTIFY
                   notesMenuCollapsedChanged)
    Q_PROPERTY(bool findVisible READ findVisible WRITE setFindVisible NOTIFY findVisibleChanged)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY findQueryChanged)
    Q_PROPERTY(
        QString sessionNotice READ sessionNotice WRITE setSessionNotice NOTIFY sessionNoticeChanged)

public:
    // How long a popover stays closed after its dismissal, against a click that both closes it
    // and lands on its trigger.
    static constexpr qint64 popoverDebounceMs = 100;

    // `screens`: the screens now, in screen space; `nowMs`: a monotonic clock.
    PanelStore(std::function<ScreenLayout()> screens, std::function<qint64()> nowMs,
               QObject *parent = nullptr);

    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool v);
    bool isPinned() const { return m_isPinned; }
    void setIsPinned(bool v);
    TransitionPhase transitionPhase() const { return m_transitionPhase; }
    void setTransitionPhase(TransitionPhase v);
    QPointF panelPosition() const { return m_panelPosition; }
    void setPanelPosition(QPointF v);
    double pillEdgeOffset() const { return m_pillEdgeOffset; }
    void setPillEdgeOffset(double v);
    PillCorner pillCorner() const { return m_pillCorner; }
    void setPillCorner(PillCorner v);
    QSizeF expandedSize() const { return m_expandedSize; }
    void setExpandedSize(QSizeF v);
    ScreenEdge dockedEdge() const { return m_dockedEdge; }
    void setDockedEdge(ScreenEdge v);
    bool isWindowActive() const { return m_isWindowActive; }
    void setIsWindowActive(bool v);
    bool isMaximized() const { return m_isMaximized; }
    void setIsMaximized(bool v);
    // Zoom and the resize handles may reach the whole visible frame of the panel's monitor (a
    // mirror of the preference, which the state keeps in step).
    bool fillsScreen() const { return m_fillsScreen; }
    void setFillsScreen(bool v);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool v);
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool v);
    bool showAbout() const { return m_showAbout; }
    void setShowAbout(bool v);
    bool showNotes() const { return m_showNotes; }
    void setShowNotes(bool v);
    bool showCommandHelp() const { return m_showCommandHelp; }
    void setShowCommandHelp(bool v);
    bool notesMenuCollapsed() const { return m_notesMenuCollapsed; }
    void setNotesMenuCollapsed(bool v);
    bool findVisible() const { return m_findVisible; }
    void setFindVisible(bool v);
    QString findQuery() const { return m_findQuery; }
    void setFindQuery(const QString &v);
    // What the desktop session's limits are, said in the panel the first time it opens; empty
    // once dismissed, or once that opening has ended.
    QString sessionNotice() const { return m_sessionNotice; }
    void setSessionNotice(const QString &v);

    bool isVerticalEdge() const;
    // Whether a collapse keeps the pin: the hot key's does, the others unpin.
    enum class Pin { drop, keep };
    // Collapses, unpinned unless `pin` keeps it; the session notice, said once, goes with that
    // opening.
    void collapse(Pin pin = Pin::drop);
    void togglePin();
    void updatePillCorner(const ScreenRect &screenFrame);
    static PillCorner derivePillCorner(ScreenEdge edge, double offset, const ScreenRect &screenFrame);
    void toggleMaxMin();
    // The largest expanded height on the panel's screen (the one its stored frame lies on).
    double maxExpandedHeight() const;
    // The terminal area the panel's frame leaves in `layout`.
    QSizeF terminalContentSize(TabLayout layout) const;
    bool canTogglePopover(const QString &key = QStringLiteral("_global")) const;
    void notePopoverDismissed(const QString &key = QStringLiteral("_global"));
    // Docks the pill by the rules for the main screen and places the panel at its top-left;
    // nothing without a screen.
    void dockAtStartup();
    // The size, the place, the dock and the pin `stored` kept, each kept on today's screens (the
    // start-up's where it kept none); from then on each change of them is handed to `stored` at
    // once. Nothing without a screen.
    void restore(PreferencesStore &stored);
    // The screens now, in screen space.
    ScreenLayout screens() const { return m_screens(); }

signals:
    void isExpandedChanged();
    void isPinnedChanged();
    void transitionPhaseChanged();
    void panelPositionChanged();
    void pillEdgeOffsetChanged();
    void pillCornerChanged();
    void expandedSizeChanged();
    void dockedEdgeChanged();
    void isWindowActiveChanged();
    void isMaximizedChanged();
    void fillsScreenChanged();
    void reduceMotionChanged();
    void showSettingsChanged();
    void showAboutChanged();
    void showNotesChanged();
    void showCommandHelpChanged();
    void notesMenuCollapsedChanged();
    void findVisibleChanged();
    void findQueryChanged();
    void sessionNoticeChanged();

private:
    std::function<ScreenLayout()> m_screens;
    std::function<qint64()> m_nowMs;
    bool m_isExpanded = false;
    bool m_isPinned = false;
    TransitionPhase m_transitionPhase = TransitionPhase::collapsed;
    QPointF m_panelPosition;
    double m_pillEdgeOffset = 0;
    PillCorner m_pillCorner = PillCorner::topLeading;
    QSizeF m_expandedSize{450, 600};
    ScreenEdge m_dockedEdge = ScreenEdge::top;
    bool m_isWindowActive = true;
    bool m_isMaximized = false;
    bool m_fillsScreen = false;
    bool m_reduceMotion = false;
    bool m_showSettings = false;
    bool m_showAbout = false;
    bool m_showNotes = false;
    bool m_showCommandHelp = false;
    bool m_notesMenuCollapsed = false;
    bool m_findVisible = false;
    QString m_findQuery;
    QString m_sessionNotice;
    QHash<QString, qint64> m_lastPopoverDismiss;
};

} // namespace wendlark
