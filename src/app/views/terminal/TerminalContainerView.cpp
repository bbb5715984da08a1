/*
 * Hosts a tab's terminal view and stacks over it a state layer and a find bar. The state layer is
 * chosen from the session's flags. setSession swaps the session and rebuilds the layer.
 * watchSession hooks the session's alive and started signals so that updateStateLayer rebuilds it
 * when either flag changes. updateFindBar creates, slides and deletes the bar from the panel's
 * find flag and the area's visibility, and m_findShown drives placeFindBar. stackLayers runs after
 * any layer is created, so the buttons, the indicator, the overlay and the find bar are raised in
 * that order.
 */
#include "views/terminal/TerminalContainerView.h"

#include "geometry/PanelContentLayout.h"
#include "models/TerminalSession.h"
#include "models/PreferencesStore.h"
#include "state/PanelStore.h"
#include "style/TimingCurve.h"
#include "views/terminal/DeadSessionOverlay.h"
#include "views/terminal/FindBarView.h"
#include "views/terminal/LoadingSessionOverlay.h"
#include "views/terminal/ScrollButtons.h"
#include "views/terminal/ScrollIndicatorView.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>

namespace wendlark {

TerminalContainerView::TerminalContainerView(PanelStore &panel, const PreferencesStore &preferences,
                                             QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_preferences(preferences)
    , m_terminal(new TerminalSessionView(nullptr, this))
    , m_findSlide(new QVariantAnimation(this))
{
    // The scroll buttons follow the pointer over the padding around the text too.
    setMouseTracking(true);
    // The slide animates m_findShown between 0 and 1; each step moves the bar and sets its
    // opacity.
    m_findSlide->setDuration(findBarAnimationMs);
    m_findSlide->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    connect(m_findSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_findShown = v.toReal();
        placeFindBar();
    });
    // When a slide ends, a bar slid out is deleted; one slid in keeps no opacity effect.
    connect(m_findSlide, &QVariantAnimation::finished, this, [this] {
        if (!m_findBar)
            return;
        if (m_findShown <= 0)
            delete m_findBar.data();
        else
            m_findBar->setGraphicsEffect(nullptr); // only while it moves
    });
    // Changes of the panel's flag slide the bar. The first call here places it at once, without
    // animation.
    connect(&m_panel, &PanelStore::findVisibleChanged, this, [this] { updateFindBar(true); });
    updateFindBar(false);
}

TerminalContainerView::~TerminalContainerView()
{
    // The bar clears the search of the tab it shows; that tab may go before this area does.
    delete m_findBar.data();
}

TerminalSession *TerminalContainerView::session() const
{
    return m_terminal->session();
}

void TerminalContainerView::setSession(TerminalSession *session)
{
    // The view always gets the session. Only a different one rewires the signals and forces a new
    // state layer, even when its flags match the old one's.
    const bool changed = session != m_terminal->session();
    m_terminal->setSession(session);
    if (!changed)
        return;
    watchSession();
    updateStateLayer(true);
}

void TerminalContainerView::watchSession()
{
    // Connections to the previous session are dropped first, so its signals no longer touch this
    // area. A null session leaves none.
    disconnect(m_aliveConnection);
    disconnect(m_startedConnection);
    if (TerminalSession *s = session()) {
        m_aliveConnection = connect(s, &TerminalSession::isAliveChanged, this,
                                    [this] { updateStateLayer(false); });
        m_startedConnection = connect(s, &TerminalSession::processStartedChanged, this,
                                      [this] { updateStateLayer(false); });
    }
}

void TerminalContainerView::setDark(bool dark)
{
    // An unchanged value returns early. The theme reaches only the layers that exist.
    if (dark == m_dark)
        return;
    m_dark = dark;
    if (auto *dead = deadOverlay())
        dead->setDark(dark);
    if (auto *loading = loadingOverlay())
        loading->setDark(dark);
    if (m_buttons)
        m_buttons->setDark(dark);
    if (m_indicator)
        m_indicator->setDark(dark);
}

DeadSessionOverlay *TerminalContainerView::deadOverlay() const
{
    // Null unless the ended layer is current; the cast also yields null for an overlay of another
    // type.
    return m_layer == ContainerLayer::ended ? qobject_cast<DeadSessionOverlay *>(m_overlay.data())
                                            : nullptr;
}

LoadingSessionOverlay *TerminalContainerView::loadingOverlay() const
{
    return m_layer == ContainerLayer::starting ? qobject_cast<LoadingSessionOverlay *>(m_overlay.data())
                                               : nullptr;
}

void TerminalContainerView::clearStateLayer()
{
    // The old overlay is handed to fadeOutAndDelete and the field is cleared at once, so a new
    // overlay can take its place during the fade. The scroll controls are deleted outright, and
    // their QPointers become null.
    if (m_overlay)
        m_overlay->fadeOutAndDelete();
    m_overlay = nullptr;
    delete m_buttons.data();
    delete m_indicator.data();
}

void TerminalContainerView::updateStateLayer(bool sessionChanged)
{
    TerminalSession *s = session();
    std::optional<ContainerLayer> layer;
    // No session means no layer. Otherwise containerLayerFor picks the layer from the alive and
    // started flags.
    if (s)
        layer = containerLayerFor(s->isAlive(), s->processStarted());
    // The same layer on the same session keeps its widgets. A new session always rebuilds, so the
    // controls follow the new engine.
    if (layer == m_layer && !sessionChanged)
        return;
    clearStateLayer();
    m_layer = layer;
    if (!layer)
        return;
    switch (*layer) {
    case ContainerLayer::ended: {
        // The restart callback holds a QPointer, so a click after the session is destroyed does
        // nothing.
        QPointer<TerminalSession> target = s;
        m_overlay = new DeadSessionOverlay(
            m_dark,
            [target] {
            if (target)
                target->restart();
            },
            this);
        break;
    }
    case ContainerLayer::starting: m_overlay = new LoadingSessionOverlay(m_dark, this); break;
    case ContainerLayer::scrollControls:
        // s is non-null here, since a layer was found only with a session.
        m_buttons = new ScrollButtons(*s, m_dark, this);
        m_buttons->followGrid(&m_terminal->terminalView());
        m_indicator = new ScrollIndicatorView(*s, m_dark, this);
        // Both controls cover the whole area, padding included; they limit the pointer to their
        // own parts.
        m_buttons->setGeometry(rect());
        m_indicator->setGeometry(rect());
        // Children created under a parent that already shows stay hidden until shown.
        m_buttons->show();
        m_indicator->show();
        break;
    }
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->fadeIn();
    }
    stackLayers();
}

void TerminalContainerView::updateFindBar(bool animated)
{
    // Only an area on the screen has a bar: leaving the terminal takes the bar and its mark
    // away, and coming back brings a new one that counts afresh.
    const bool wanted = m_panel.findVisible() && isVisible();
    // The bar counts as shown while it exists and its slide heads to 1, even midway.
    const bool shown = m_findBar && m_findSlide->endValue().toReal() > 0;
    // Returns when the bar exists and is heading in while wanted, or when no bar is wanted and
    // none exists or the bar is already heading out.
    if (wanted == shown && (m_findBar || !wanted))
        return;
    if (wanted && !m_findBar) {
        m_findBar = new FindBarView(m_panel, m_preferences, m_terminal->terminalView(), this);
        // With a slide the bar starts fully above the top edge; without one it appears in place.
        m_findShown = animated ? 0 : 1;
        placeFindBar();
        m_findBar->show();
        stackLayers();
        m_findBar->appear();
    } else if (!wanted && m_findBar && isVisible()) {
        // The keyboard goes back to the terminal the bar searched, not to whatever comes next.
        QWidget *focused = QApplication::focusWidget();
        // Focus moves only when it sits in the bar: to the terminal when there is a session,
        // otherwise to this area.
        if (focused && (focused == m_findBar || m_findBar->isAncestorOf(focused))) {
            if (session())
                m_terminal->terminalView().setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
    }
    // Without animation the bar is deleted or placed at once. The slide's end value is still set
    // so that the shown test above stays right.
    if (!animated) {
        m_findSlide->stop();
        m_findSlide->setEndValue(wanted ? 1.0 : 0.0);
        m_findShown = wanted ? 1 : 0;
        if (!wanted)
            delete m_findBar.data();
        else
            placeFindBar();
        return;
    }
    // The opacity effect exists only while the bar moves; the finished handler removes it.
    if (!m_findBar->graphicsEffect())
        m_findBar->setGraphicsEffect(new QGraphicsOpacityEffect(m_findBar));
    m_findSlide->stop();
    // Starting from the current m_findShown lets a slide reversed midway turn back from where the
    // bar is.
    m_findSlide->setStartValue(m_findShown);
    m_findSlide->setEndValue(wanted ? 1.0 : 0.0);
    m_findSlide->start();
    placeFindBar();
}

void TerminalContainerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system; only the application's own
    // showing and hiding take the bar away or bring it back.
    if (!event->spontaneous())
        updateFindBar(false);
}

void TerminalContainerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        updateFindBar(false);
}

void TerminalContainerView::placeFindBar()
{
    if (!m_findBar)
        return;
    const int h = FindBarView::barHeight;
    // Example: with m_findShown 0.25, y is round(-0.75 × h), so three quarters of the bar sit
    // above the top edge.
    m_findBar->setGeometry(0, int(std::round(-(1 - m_findShown) * h)), width(), h);
    // Only a moving bar has the effect; a resting one is left fully opaque.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_findBar->graphicsEffect()))
        effect->setOpacity(m_findShown);
}

void TerminalContainerView::stackLayers()
{
    // Later layers on top: the state layer over the terminal, the find bar over everything.
    if (m_buttons)
        m_buttons->raise();
    if (m_indicator)
        m_indicator->raise();
    if (m_overlay)
        m_overlay->raise();
    if (m_findBar)
        m_findBar->raise();
}

void TerminalContainerView::paintEvent(QPaintEvent *)
{
    // The theme is read on each paint, so a change in the preferences shows at the next repaint.
    QPainter(this).fillRect(rect(), m_preferences.theme().nsTermBg());
}

void TerminalContainerView::resizeEvent(QResizeEvent *)
{
    // The padding around the text is painted in the terminal's colour (paintEvent).
    m_terminal->setGeometry(PanelContentLayout::terminalAreaInContent(size()).toRect());
    // Overlay, buttons and indicator each cover the full area. Absent ones are null QPointers and
    // are skipped.
    for (QWidget *layer :
         {static_cast<QWidget *>(m_overlay.data()), static_cast<QWidget *>(m_buttons.data()),
          static_cast<QWidget *>(m_indicator.data())}) {
        if (layer)
            layer->setGeometry(rect());
    }
    // The bar's width follows the area's.
    placeFindBar();
}

std::unique_ptr<QMenu> TerminalContainerView::makeContextMenu()
{
    // Owned by the view, so the menu counts as the panel's: its closing, which on some
    // compositors leaves the keyboard with no window, neither collapses the panel nor loses the
    // keys typed next.
    auto menu = std::make_unique<QMenu>(this);
    // The actions hold a QPointer to the view, so an action fired after the view is gone does
    // nothing.
    QPointer<WendlarkTerminalView> view = &m_terminal->terminalView();
    // onView turns a member function of the view into such a guarded action.
    auto onView = [view](void (WendlarkTerminalView::*operation)()) {
        return [view, operation] {
            if (view)
                (view.data()->*operation)();
        };
    };
    menu->addAction(QStringLiteral("Copy"), this, onView(&WendlarkTerminalView::copy));
    menu->addAction(QStringLiteral("Paste"), this, onView(&WendlarkTerminalView::paste));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"), this, onView(&WendlarkTerminalView::selectAll));
    return menu;
}

void TerminalContainerView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the terminal (and the controls that float over it) has this menu; the overlays keep
    // their clicks and the find bar has its own.
    QWidget *under = childAt(event->pos());
    const bool onTerminal = under
                         && (m_terminal->isAncestorOf(under) || under == m_terminal || under == m_buttons
                             || under == m_indicator);
    // Without a session, or off the terminal, the event is ignored and passes to the parent.
    if (!onTerminal || !session()) {
        event->ignore();
        return;
    }
    const auto menu = makeContextMenu();
    // exec blocks until the menu closes; the unique_ptr then deletes it.
    menu->exec(event->globalPos());
}

} // namespace wendlark
