#pragma once

#include "views/terminal/ContainerLayers.h"
#include "views/terminal/TerminalOverlay.h"
#include "views/terminal/FindBarView.h"
#include "views/terminal/ScrollButtons.h"
#include "views/terminal/ScrollIndicatorView.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;
class QVariantAnimation;

namespace wendlark {

class DeadSessionOverlay;
class PanelStore;
class PreferencesStore;
class LoadingSessionOverlay;
class TerminalSession;
class TerminalSessionView;

// The terminal area of the active tab, three layers deep: the tab's terminal with its context
// menu; over it the ended overlay, the starting overlay or the scroll controls, from the tab's
// flags; and on top, while the state says so, the find bar. The tab's shell runs whether or not
// this area shows it.
class TerminalContainerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int findBarAnimationMs = 160;

    TerminalContainerView(PanelStore &panel, const PreferencesStore &preferences,
                          QWidget *parent = nullptr);
    ~TerminalContainerView() override;

    TerminalSession *session() const;
    void setSession(TerminalSession *session);
    void setDark(bool dark);
    bool isDark() const { return m_dark; }
    TerminalSessionView *terminalSessionView() const { return m_terminal; }

    // The layer over the terminal now; none without a session.
    std::optional<ContainerLayer> stateLayer() const { return m_layer; }
    DeadSessionOverlay *deadOverlay() const;
    LoadingSessionOverlay *loadingOverlay() const;
    ScrollButtons *scrollButtons() const { return m_buttons; }
    ScrollIndicatorView *scrollIndicator() const { return m_indicator; }
    FindBarView *findBar() const { return m_findBar; }

    // The terminal's context menu: Copy, Paste, a separator, Select All.
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void watchSession();
    void updateStateLayer(bool sessionChanged);
    void clearStateLayer();
    void updateFindBar(bool animated);
    void placeFindBar();
    void stackLayers();

    PanelStore &m_panel;
    const PreferencesStore &m_preferences;
    TerminalSessionView *m_terminal = nullptr;
    bool m_dark = true;
    std::optional<ContainerLayer> m_layer;
    QPointer<TerminalOverlay> m_overlay;
    QPointer<ScrollButtons> m_buttons;
    QPointer<ScrollIndicatorView> m_indicator;
    QPointer<FindBarView> m_findBar;
    QVariantAnimation *m_findSlide = nullptr;
    qreal m_findShown = 0; // 0 hidden above the top edge and transparent, 1 in place
    QMetaObject::Connection m_aliveConnection;
    QMetaObject::Connection m_startedConnection;
};

} // namespace wendlark
