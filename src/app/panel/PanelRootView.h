#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class ExpandedView;
class LarkState;
class PillView;

// The root view of the panel window: the expanded panel while LarkState::isExpanded is true, the
// pill otherwise. It reads the state and never owns it.
class PanelRootView : public QWidget {
    Q_OBJECT

public:
    explicit PanelRootView(LarkState *state, QWidget *parent = nullptr);

    ExpandedView *expandedView() const { return m_expanded; }
    // The outline of what is shown: the expanded card, or the pill's bar (square towards the
    // docked edge). The window takes it as its shape, so that its corners show what lies behind
    // also where no compositor blends translucent windows.
    QRegion shape() const;
    PillView *pillView() const { return m_pill; }

signals:
    void shapeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCurrent();

    QPointer<LarkState> m_state;
    PillView *m_pill;
    ExpandedView *m_expanded;
};

} // namespace wendlark
