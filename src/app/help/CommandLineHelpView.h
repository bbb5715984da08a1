#pragma once

#include "style/SpringCurve.h"
#include "style/TimingCurve.h"

#include <QAbstractButton>
#include <QWidget>

class QAbstractAnimation;
class QGraphicsOpacityEffect;
class QScrollArea;
class QVariantAnimation;

namespace wendlark {

class CommandLineHelpList;
class CommandLineHelpSearchBar;
class HelpResizeHandle;
class LarkState;

// The row that opens and closes the sidebar's command-line help: an info symbol, its title and a
// chevron that points up while the panel is open.
class CommandLineHelpTrigger : public QAbstractButton {
    Q_OBJECT

public:
    explicit CommandLineHelpTrigger(LarkState &state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // The chevron's turn in degrees: 0 points down, 180 up. The view drives it with its fold.
    qreal chevronAngle() const { return m_chevronAngle; }
    void setChevronAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LarkState &m_state;
    qreal m_chevronAngle = 0;
};

// The compact command-line help: a search field, the list of commands (a click types one into
// the active tab and closes the panel), "Open as Tab" and a grip that sets the list's height.
// With `showsTrigger` it sits under its own trigger row, open while LarkState::showCommandHelp is
// set; without, it is the top bar's popover content and always shows its panel. Query, height and
// hover belong to this one view and start afresh with it.
class CommandLineHelpView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 180;
    // The trigger's fold springs; a clicked row or "Open as Tab" folds with a short ease-out. With
    // reduced motion the panel only fades, linearly, as the rest of the app does.
    static constexpr SpringCurve toggleSpring{0.35, 0.78};
    static constexpr int foldAwayMs = 180;
    static constexpr int reducedMotionFadeMs = TimingCurve::hoverFadeMs;

    CommandLineHelpView(LarkState &state, bool showsTrigger = true, QWidget *parent = nullptr);

    CommandLineHelpTrigger *trigger() const { return m_trigger; }
    QWidget *panel() const { return m_panel; }
    CommandLineHelpSearchBar *searchBar() const { return m_searchBar; }
    CommandLineHelpList *list() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QAbstractButton *openAsTabButton() const { return m_openAsTab; }
    HelpResizeHandle *resizeHandle() const { return m_handle; }
    qreal helpPanelHeight() const { return m_helpPanelHeight; }
    // The panel's shadow: black at 0.4 in the dark appearance, none in the light one.
    QColor shadowColor() const;
    // The fold's clock, running while the panel fades and the chevron turns. LarkState's flag
    // changes at once; only the drawing follows it through this.
    QAbstractAnimation *foldAnimation() const;
    // How far the panel is faded in, 0 to 1.
    qreal panelOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildPanel();
    void setHelpPanelHeight(qreal height);
    enum class Fold { jump, spring, easeOut, linear };
    void followState();
    void foldTo(bool open, Fold motion);
    double foldProgressAt(int ms) const;
    void showOpenness(qreal openness);
    void settleFold();

    LarkState &m_state;
    const bool m_showsTrigger;
    CommandLineHelpTrigger *m_trigger = nullptr;
    QWidget *m_triggerDivider = nullptr;
    QWidget *m_panel = nullptr;
    CommandLineHelpSearchBar *m_searchBar = nullptr;
    CommandLineHelpList *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QAbstractButton *m_openAsTab = nullptr;
    HelpResizeHandle *m_handle = nullptr;
    qreal m_helpPanelHeight;
    // How the next change of the flag moves: set by this view's own controls just before they
    // write it; a change from elsewhere jumps.
    Fold m_nextFold = Fold::jump;
    Fold m_fold = Fold::jump;
    QVariantAnimation *m_foldClock = nullptr;
    QGraphicsOpacityEffect *m_panelFade = nullptr;
    // 0 folded, 1 open; a spring passes 1 a little before it settles.
    qreal m_openness = 0;
    qreal m_foldFrom = 0;
    qreal m_foldTarget = 0;
    bool m_chevronFollowsFold = true;
};

} // namespace wendlark
