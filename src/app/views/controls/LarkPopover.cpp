#include "views/controls/LarkPopover.h"

#include "models/PreferencesStore.h"
#include "state/PanelStore.h"
#include "style/LarkTheme.h"
#include "views/controls/LarkPopoverWindow.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace wendlark {

LarkPopover *LarkPopover::attach(PanelStore &panel, const PreferencesStore &preferences,
                                 const QString &key, QWidget *anchor, Flag flag,
                                 std::function<QWidget *()> makeContent)
{
    return new LarkPopover(panel, preferences, key, anchor, std::move(flag), std::move(makeContent));
}

LarkPopover *LarkPopover::attach(PanelStore &panel, const PreferencesStore &preferences,
                                 const QString &key, QWidget *anchor, bool (PanelStore::*getter)() const,
                                 void (PanelStore::*setter)(bool), void (PanelStore::*changed)(),
                                 std::function<QWidget *()> makeContent)
{
    Flag flag;
    flag.get = [&panel, getter] { return (panel.*getter)(); };
    flag.set = [&panel, setter](bool value) { (panel.*setter)(value); };
    flag.changed = changed;
    return attach(panel, preferences, key, anchor, std::move(flag), std::move(makeContent));
}

LarkPopover::LarkPopover(PanelStore &panel, const PreferencesStore &preferences, const QString &key,
                         QWidget *anchor, Flag flag, std::function<QWidget *()> makeContent)
    : QObject(anchor)
    , m_panel(panel)
    , m_preferences(preferences)
    , m_key(key)
    , m_anchor(anchor)
    , m_flag(std::move(flag))
    , m_makeContent(std::move(makeContent))
{
    if (m_flag.changed)
        connect(&panel, m_flag.changed, this, &LarkPopover::sync);
    anchor->installEventFilter(this);
    sync();
}

LarkPopover::~LarkPopover()
{
    // Going away with the bar is not a dismissal: the flag stays as it is.
    m_hidingOurselves = true;
    m_window.reset();
}

void LarkPopover::triggerClicked()
{
    if (!m_panel.canTogglePopover(m_key))
        return;
    m_flag.set(!m_flag.get());
}

bool LarkPopover::isShown() const
{
    return m_window && m_window->isVisible();
}

QWidget *LarkPopover::window() const
{
    return isShown() ? m_window.get() : nullptr;
}

bool LarkPopover::eventFilter(QObject *watched, QEvent *event)
{
    // The panel that holds the trigger moved or changed its size (a resize, the height slider
    // inside this very popover): the popup stays beside its trigger.
    if (watched == m_anchorWindow && isShown()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
            if (isShown())
                place();
            },
            Qt::QueuedConnection);
    }
    if (watched == m_anchor) {
        // Shown with its window, the trigger has its place on screen only on a later turn.
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &LarkPopover::sync, Qt::QueuedConnection);
        else if (event->type() == QEvent::Hide)
            hideWithoutStamp();
    }
    return QObject::eventFilter(watched, event);
}

void LarkPopover::sync()
{
    const bool wanted = m_flag.get() && m_anchor && m_anchor->isVisible();
    if (wanted && !isShown())
        show();
    else if (!wanted && isShown())
        hideWithoutStamp();
}

void LarkPopover::show()
{
    if (!m_window) {
        m_window = std::make_unique<LarkPopoverWindow>();
        connect(m_window.get(), &LarkPopoverWindow::hidden, this, &LarkPopover::closedByPlatform);
    }
    const LarkTheme theme = m_preferences.theme();
    m_window->setColors(theme.L2(), theme.stroke2());
    m_window->setContent(m_makeContent ? m_makeContent() : nullptr);
    if (m_anchorWindow != m_anchor->window()) {
        if (m_anchorWindow)
            m_anchorWindow->removeEventFilter(this);
        m_anchorWindow = m_anchor->window();
        m_anchorWindow->installEventFilter(this);
    }
    place();
}

void LarkPopover::place()
{
    if (!m_anchor)
        return;
    QScreen *screen = m_anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRectF trigger(m_anchor->mapToGlobal(QPointF(0, 0)), m_anchor->size());
    switch (m_placement) {
    case Placement::below:
        m_window->showNextTo(trigger, LarkPopoverWindow::Side::below, available);
        break;
    case Placement::leading:
        m_window->showNextTo(trigger, LarkPopoverWindow::Side::leading, available);
        break;
    case Placement::topTrailing:
        // The trigger's top edge alone: the arrow points at its trailing corner, or at its
        // leading one where the popup has to stand on the other side.
        m_window->showNextTo(QRectF(trigger.topLeft(), QSizeF(trigger.width(), 0)),
                             LarkPopoverWindow::Side::trailing, available);
        break;
    }
}

void LarkPopover::hideWithoutStamp()
{
    if (!isShown())
        return;
    m_hidingOurselves = true;
    m_window->hide();
    m_hidingOurselves = false;
}

void LarkPopover::closedByPlatform()
{
    if (m_window)
        m_window->setContent(nullptr);
    if (m_hidingOurselves)
        return;
    // The binding's write of false: stamp only when it closes a popover that was open.
    if (m_flag.get())
        m_panel.notePopoverDismissed(m_key);
    m_flag.set(false);
}

} // namespace wendlark
