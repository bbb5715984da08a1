#pragma once

#include "base/LarkStateTypes.h"
#include "panel/WendlarkViewPresenter.h"

#include <QWidget>

class QVariantAnimation;

namespace wendlark {

class ExpandedView;
class LarkState;
class PillView;
class RootTransitionOverlay;

// The root view of the panel window: the expanded panel while LarkState::isExpanded is true, the
// pill otherwise, and the motion between them. Widgets cannot be scaled, so for the length of a
// motion the view paints pictures of the leaving and the entering child on an overlay and shows
// the real child once it ends. It reads the state and never owns it.
class WendlarkView : public QWidget {
    Q_OBJECT

public:
    explicit WendlarkView(LarkState &state, QWidget *parent = nullptr);
    ~WendlarkView() override;

    ExpandedView *expandedView() const { return m_expanded; }
    PillView *pillView() const { return m_pill; }
    // The outline of what is shown: the expanded card, or the pill's bar (square towards the
    // docked edge). The window takes it as its shape, so that its corners show what lies behind
    // also where no compositor blends translucent windows.
    QRegion shape() const;

    WendlarkViewPresenter::Child shownChild() const { return m_shownChild; }
    // The opacity the shown child settles at.
    qreal shownOpacity() const { return m_shownOpacity; }
    bool isTransitionRunning() const;
    // The motion of the last change (none when it jumped).
    WendlarkViewPresenter::Motion lastMotion() const { return m_lastMotion; }
    QWidget *transitionOverlay() const;

signals:
    void shapeChanged();
    // A motion ended and the real child is shown again.
    void transitionFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleSync();
    void sync();
    void settle();
    void startMotion(const WendlarkViewPresenter::Motion &motion);
    QWidget *widgetFor(WendlarkViewPresenter::Child child) const;
    QPixmap pictureOf(QWidget *child);

    LarkState &m_state;
    PillView *m_pill;
    ExpandedView *m_expanded;
    RootTransitionOverlay *m_overlay;
    QVariantAnimation *m_motionClock;
    WendlarkViewPresenter::Child m_shownChild = WendlarkViewPresenter::Child::pill;
    TransitionPhase m_shownPhase = TransitionPhase::collapsed;
    qreal m_shownOpacity = 1;
    WendlarkViewPresenter::Motion m_lastMotion;
    WendlarkViewPresenter::Motion m_motion;
    bool m_syncPending = false;
};

} // namespace wendlark
