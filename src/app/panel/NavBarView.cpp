/*
 * Builds the top-bar header and keeps it in step with LarkState. The constructor lays out two rows
 * inside a padded card and attaches the three popovers. It then connects the preference, panel,
 * notes and tab-list signals to applyTheme, updateRowTwo, updateNoteCounter and rebuildStrip, and
 * runs applyTheme and rebuildStrip once so the first paint matches the state. rebuildStrip
 * reconciles the strip with the tab list, reusing session buttons by id. A lowered drag handle
 * under the card, fed by the strip's event filter, lets free space drag the panel. Clicks call
 * into LarkState, and the signals it emits refresh the bar.
 */
#include "panel/NavBarView.h"
#include "models/NotesStore.h"

#include "help/CommandLineHelpView.h"
#include "models/TerminalSession.h"
#include "notes/NotesView.h"
#include "panel/TabStripOverflow.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/tabs/ActiveTabReveal.h"
#include "views/controls/CardPainting.h"
#include "views/frame/DragHandleView.h"
#include "views/tabs/HelpTabButton.h"
#include "views/controls/LarkPopover.h"
#include "views/controls/LayoutOrder.h"
#include "views/controls/NavButtonLook.h"
#include "views/controls/NavIconButton.h"
#include "views/controls/NavTriggerButton.h"
#include "views/controls/NavUpdateButton.h"
#include "views/tabs/NotesTabButton.h"
#include "views/tabs/TabButtonView.h"
#include "views/tabs/TabRules.h"
#include "views/frame/TrafficLightButtonsView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace wendlark {

namespace {

// cardRect, the outer layout margins and the drag handle's geometry all use these paddings, so
// changing one moves the card, its contents and the drag area together.
constexpr int padTop = 8;
constexpr int padSide = 8;
constexpr int padBottom = 6;
// Struts keep each row at least this tall. paintEvent draws the row divider exactly rowOneHeight
// below the card top, so it depends on this value.
constexpr int rowOneHeight = 40;
constexpr int rowTwoHeight = 32;

// A 0.5-wide upright hairline between groups of row 1; clicks fall through to the drag area.
class Hairline : public QWidget {
public:
    explicit Hairline(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        // One pixel wide so the layout reserves a whole pixel; paintEvent fills only its middle
        // half, from x 0.25 to 0.75.
        setFixedSize(1, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is read from the theme at paint time, so applyTheme only has to call update()
        // on each divider to recolour it.
        p.fillRect(QRectF(0.25, 0, 0.5, height()), m_state.preferences().theme().stroke1());
    }

private:
    LarkState &m_state;
};

} // namespace

NavBarView::NavBarView(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("navBar"));
    // Created first and lowered so it lies beneath every later child; resizeEvent keeps it sized
    // to the card and lowers it again.
    m_dragHandle = new DragHandleView(state.panel(), this);
    m_dragHandle->lower();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padSide, padTop, padSide, padBottom);
    column->setSpacing(0);
    auto *rowOne = new QHBoxLayout;
    rowOne->setSpacing(0);
    rowOne->addStrut(rowOneHeight);
    buildRowOne(rowOne);
    column->addLayout(rowOne);
    // This one-pixel gap is where paintEvent draws the divider: at card top + 40.25, it falls
    // inside the pixel row just after row one's 40.
    column->addSpacing(1);
    auto *rowTwo = new QHBoxLayout;
    rowTwo->setContentsMargins(8, 0, 8, 0);
    rowTwo->setSpacing(4);
    rowTwo->addStrut(rowTwoHeight);
    buildRowTwo(rowTwo);
    column->addLayout(rowTwo);
    // Must run after both rows exist, because the popovers bind to the notes, help and settings
    // buttons made in buildRowTwo.
    attachPopovers();

    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this, &NavBarView::applyTheme);
    // An accent change only needs a repaint; qOverload<> picks the argument-free update().
    connect(&state.preferences(), &PreferencesStore::accentHexChanged, this,
            qOverload<>(&QWidget::update));
    // All four signals share one signature, which the initializer list requires; each reruns
    // updateRowTwo so the pin, settings and trigger states follow the panel flags.
    for (auto signal : {&PanelStore::isPinnedChanged, &PanelStore::showNotesChanged,
                        &PanelStore::showCommandHelpChanged, &PanelStore::showSettingsChanged})
        connect(&state.panel(), signal, this, &NavBarView::updateRowTwo);
    connect(&state, &LarkState::updateStateChanged, this, &NavBarView::updateRowTwo);
    connect(&state.notesStore(), &NotesStore::draftContentChanged, this, &NavBarView::updateNoteCounter);
    for (auto signal : {&TabList::sessionsChanged, &TabList::activeSessionIDChanged,
                        &TabList::notesTabOpenChanged, &TabList::selectedChanged})
        connect(&state.tabs(), signal, this, &NavBarView::rebuildStrip);
    // The signals fire only on later changes, so both are called once here; applyTheme also runs
    // updateRowTwo and updateNoteCounter.
    applyTheme();
    rebuildStrip();
}

void NavBarView::buildRowOne(QHBoxLayout *row)
{
    m_windowButtons = new TrafficLightButtonsView(m_state, this);
    row->addSpacing(8);
    row->addWidget(m_windowButtons, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    // Dividers are collected in m_dividers so applyTheme can repaint them when the theme changes.
    auto addDivider = [this, row] {
        auto *line = new Hairline(m_state, this);
        m_dividers.append(line);
        row->addWidget(line, 0, Qt::AlignVCenter);
    };
    addDivider();
    m_layoutSwitch = makeIconButton(QStringLiteral("sidebar.left"), QStringLiteral("layoutSwitch"),
                                    false);
    m_layoutSwitch->setToolTip(QStringLiteral("Switch to Sidebar Layout"));
    // This bar is the top-bar layout's header, so the switch only ever goes to the sidebar layout.
    connect(m_layoutSwitch, &QAbstractButton::clicked, this,
            [this] { m_state.setTabLayout(TabLayout::leftSidebar); });
    row->addSpacing(4);
    row->addWidget(m_layoutSwitch, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    addDivider();

    m_strip = new QScrollArea(this);
    m_strip->setObjectName(QStringLiteral("tabStrip"));
    // A click on a tab (a right click too) leaves the keyboard with the terminal.
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, the strip is scrolled by the wheel handling in eventFilter.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is stretched to at least the viewport width, so with few tabs the
    // trailing stretch takes up the spare space.
    m_strip->setWidgetResizable(true);
    m_strip->setFixedHeight(rowOneHeight);
    m_strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes the scroll area and its inner widget see-through, so the card painted by the bar shows
    // behind the tabs.
    m_strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_strip->viewport()->setAutoFillBackground(false);
    m_stripContent = new QWidget;
    m_stripContent->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_stripContent);
    // The tabs keep room for their shadows themselves; that room makes the 4 between them.
    m_stripLayout->setContentsMargins(4 - TabButtonView::shadowMargin, 0,
                                      4 - TabButtonView::shadowMargin, 0);
    // Each tab adds its own shadowMargin on both sides, so the gap between two tabs is (4 − 2m) +
    // m + m = 4. At either end, (4 − m) + m gives 4 as well.
    m_stripLayout->setSpacing(4 - 2 * TabButtonView::shadowMargin);
    // At first the stretch is the strip's only item; arrangeInOrder puts the tabs before it.
    m_stripLayout->addStretch(1);
    m_strip->setWidget(m_stripContent);
    // Given a callback instead of a widget, because the selected button changes as tabs are
    // rebuilt; rebuildStrip calls request() after each layout.
    m_reveal = new ActiveTabReveal(*m_strip, 4, [this] { return selectedTab(); });
    // Both the viewport and the content widget are filtered. eventFilter takes wheel events from
    // the viewport and mouse events from either, so presses on free strip space reach the drag
    // handle.
    m_strip->viewport()->installEventFilter(this);
    m_stripContent->installEventFilter(this);
    new TabStripOverflow(*m_strip, m_state.preferences(), TabStripOverflow::Side::left);
    new TabStripOverflow(*m_strip, m_state.preferences(), TabStripOverflow::Side::right);
    // Stretch factor 1 gives the strip all the width left between the fixed-size buttons of row
    // one.
    row->addWidget(m_strip, 1);

    m_newTab = makeIconButton(QStringLiteral("plus"), QStringLiteral("newTab"), true);
    m_newTab->setToolTip(QStringLiteral("New Tab"));
    connect(m_newTab, &QAbstractButton::clicked, this, &NavBarView::newTab);
    row->addSpacing(8);
    row->addWidget(m_newTab, 0, Qt::AlignVCenter);
    row->addSpacing(8);
}

void NavBarView::buildRowTwo(QHBoxLayout *row)
{
    m_notesTrigger = new NavTriggerButton(QStringLiteral("note.text"), QStringLiteral("Notes"), this);
    m_notesTrigger->setObjectName(QStringLiteral("notesTrigger"));
    // The counter label has no parent of its own; setTrailing places it inside the notes trigger.
    m_noteCounter = new QLabel;
    m_noteCounter->setObjectName(QStringLiteral("noteCounter"));
    m_noteCounter->setTextFormat(Qt::PlainText);
    m_noteCounter->setFont(LarkType::microMono());
    // Inside a button a label would take the button's text role, which the palette leaves black.
    m_noteCounter->setForegroundRole(QPalette::WindowText);
    m_notesTrigger->setTrailing(m_noteCounter);
    m_helpTrigger = new NavTriggerButton(QStringLiteral("info.circle"),
                                         QStringLiteral("Command Line Help"), this);
    m_helpTrigger->setObjectName(QStringLiteral("helpTrigger"));
    m_update = new NavUpdateButton(this);
    m_update->setObjectName(QStringLiteral("updateButton"));
    m_appearance = makeIconButton(QStringLiteral("sun.max.fill"), QStringLiteral("appearanceButton"),
                                  false);
    connect(m_appearance, &QAbstractButton::clicked, this,
            [this] { m_state.preferences().toggleAppearance(); });
    // The pin icon, on state and tooltip are reset by updateRowTwo whenever isPinned changes.
    m_pin = makeIconButton(QStringLiteral("pin.slash"), QStringLiteral("pinButton"), false);
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_state.panel().togglePin(); });
    // No click handler here: attachPopovers routes the settings button to its popover.
    m_settings = makeIconButton(QStringLiteral("gearshape"), QStringLiteral("settingsButton"), false);
    m_settings->setToolTip(QStringLiteral("Settings"));

    row->addWidget(m_notesTrigger, 0, Qt::AlignVCenter);
    row->addWidget(m_helpTrigger, 0, Qt::AlignVCenter);
    // The stretch pushes the update pill, appearance, pin and settings to the right end of row
    // two.
    row->addStretch(1);
    row->addWidget(m_update, 0, Qt::AlignVCenter);
    row->addWidget(m_appearance, 0, Qt::AlignVCenter);
    row->addWidget(m_pin, 0, Qt::AlignVCenter);
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
}

NavIconButton *NavBarView::makeIconButton(const QString &icon, const QString &name, bool cta)
{
    // Only New Tab passes cta = true; every other icon button takes the normal tone.
    auto *button = new NavIconButton(icon, cta ? LarkButtonTone::cta : LarkButtonTone::normal, this);
    button->setObjectName(name);
    return button;
}

void NavBarView::attachPopovers()
{
    // Each popover is tied to one PanelStore flag through its getter, setter and change signal,
    // with a callback that builds its content view. The key string here is what popover() looks it
    // up by.
    m_notesPopover = LarkPopover::attach(m_state.panel(), m_state.preferences(), QStringLiteral("notes"),
                                         m_notesTrigger, &PanelStore::showNotes,
                                         &PanelStore::setShowNotes, &PanelStore::showNotesChanged,
                                         [this] { return new NotesView(m_state, false); });
    m_helpPopover = LarkPopover::attach(
        m_state.panel(), m_state.preferences(), QStringLiteral("help"), m_helpTrigger,
        &PanelStore::showCommandHelp, &PanelStore::setShowCommandHelp,
        &PanelStore::showCommandHelpChanged, [this] { return new CommandLineHelpView(m_state, false); });
    m_settingsPopover = LarkPopover::attach(
        m_state.panel(), m_state.preferences(), QStringLiteral("settings"), m_settings,
        &PanelStore::showSettings, &PanelStore::setShowSettings, &PanelStore::showSettingsChanged,
        [this] { return new SettingsPopoverView(m_state); });
    // A trigger click goes to the popover. The flag it changes also reaches updateRowTwo, which
    // lights the trigger.
    connect(m_notesTrigger, &QAbstractButton::clicked, m_notesPopover, &LarkPopover::triggerClicked);
    connect(m_helpTrigger, &QAbstractButton::clicked, m_helpPopover, &LarkPopover::triggerClicked);
    connect(m_settings, &QAbstractButton::clicked, m_settingsPopover, &LarkPopover::triggerClicked);
}

NotesTabButton *NavBarView::notesTab() const
{
    return m_notesTab;
}

HelpTabButton *NavBarView::helpTab() const
{
    return m_helpTab;
}

LarkPopover *NavBarView::popover(const QString &key) const
{
    if (key == QLatin1String("notes"))
        return m_notesPopover;
    if (key == QLatin1String("help"))
        return m_helpPopover;
    if (key == QLatin1String("settings"))
        return m_settingsPopover;
    // Any key other than the three attached ones returns nullptr.
    return nullptr;
}

void NavBarView::applyTheme()
{
    const bool dark = m_state.preferences().isDark();
    const LarkTheme theme = m_state.preferences().theme();
    // All five icon buttons take the same fgMute and fg colours and follow dark mode.
    for (NavIconButton *button : {m_layoutSwitch, m_newTab, m_appearance, m_pin, m_settings}) {
        button->setDark(dark);
        button->setColors(theme.fgMute(), theme.fg());
    }
    m_notesTrigger->setDark(dark);
    m_helpTrigger->setDark(dark);
    m_update->setDark(dark);
    // The icon and tooltip name the mode a click switches to. Dark shows the sun and "Switch to
    // Light Mode".
    m_appearance->setIcon(dark ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill"));
    m_appearance->setToolTip(dark ? QStringLiteral("Switch to Light Mode")
                                  : QStringLiteral("Switch to Dark Mode"));
    // The notes and help tab buttons exist only while rebuildStrip keeps them, hence the null
    // checks.
    if (m_notesTab)
        m_notesTab->setDark(dark);
    if (m_helpTab)
        m_helpTab->setDark(dark);
    for (TabButtonView *tab : std::as_const(m_tabs))
        tab->setDark(dark);
    for (QWidget *line : std::as_const(m_dividers))
        line->update();
    // Row two and the counter colour read the theme too, so they are refreshed here along with the
    // bar.
    updateRowTwo();
    updateNoteCounter();
    update();
}

void NavBarView::updateRowTwo()
{
    const bool pinned = m_state.panel().isPinned();
    m_pin->setIcon(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin.slash"));
    m_pin->setOn(pinned);
    m_pin->setToolTip(pinned ? QStringLiteral("Unpin Panel") : QStringLiteral("Pin Panel Open"));
    m_settings->setOn(m_state.panel().showSettings());
    m_notesTrigger->setOn(m_state.panel().showNotes());
    m_helpTrigger->setOn(m_state.panel().showCommandHelp());
    m_update->setUpdateState(m_state.updateState());
}

void NavBarView::updateNoteCounter()
{
    // The counter shows the draft's line count against NotesStore::maxNoteLines; its colour is
    // picked from the theme and how close the count is to that limit.
    const qint64 lines = NavButtonLook::noteLineCount(m_state.notesStore().draftContent());
    m_noteCounter->setText(NavButtonLook::noteCounterText(lines, NotesStore::maxNoteLines));
    QPalette palette = m_noteCounter->palette();
    palette.setColor(
        QPalette::WindowText,
        NavButtonLook::noteCounterColor(m_state.preferences().theme(), lines, NotesStore::maxNoteLines));
    m_noteCounter->setPalette(palette);
    // Resizes the label to fit the new text, since the count's width changes with its digits.
    m_noteCounter->adjustSize();
}

TabButtonView *NavBarView::makeTab(const QUuid &id)
{
    // rebuildStrip only passes ids taken from sessions(), so the session is expected to exist
    // here.
    TerminalSession *session = m_state.tabs().session(id);
    auto *tab = new TabButtonView(*session, m_stripContent);
    tab->setDark(m_state.preferences().isDark());
    // The lambdas capture the id, not the session. Rename looks the session up again and does
    // nothing if it has been closed since.
    connect(tab, &TabButtonView::onSelect, this, [this, id] { m_state.tabs().switchToSession(id); });
    connect(tab, &TabButtonView::onClose, this, [this, id] { m_state.tabs().closeSession(id); });
    connect(tab, &TabButtonView::onRename, this, [this, id](const QString &title) {
        TerminalSession *target = m_state.tabs().session(id);
        if (!target)
            return;
        target->setTitle(title);
        target->setIsCustomTitle(true);
    });
    // A drop on this tab makes it the target of a reorder; dropOnTab parses which tab was dragged.
    connect(tab, &TabButtonView::textDropped, this,
            [this, id](const QString &text) { dropOnTab(text, id); });
    return tab;
}

void NavBarView::rebuildStrip()
{
    const bool dark = m_state.preferences().isDark();
    // The notes button follows notesTabOpen. On close it is hidden, left to deleteLater, and the
    // pointer is cleared so a reopen makes a new one.
    if (m_state.tabs().notesTabOpen() && !m_notesTab) {
        m_notesTab = new NotesTabButton(m_stripContent);
        m_notesTab->setDark(dark);
        connect(m_notesTab, &NotesTabButton::onSelect, &m_state.tabs(), &TabList::openNotesTab);
        connect(m_notesTab, &NotesTabButton::onClose, &m_state.tabs(), &TabList::closeNotesTab);
    } else if (!m_state.tabs().notesTabOpen() && m_notesTab) {
        m_notesTab->hide();
        m_notesTab->deleteLater();
        m_notesTab = nullptr;
    }
    // The help button follows helpTabActive, not an open flag, so it exists only while help is the
    // selected content.
    if (m_state.tabs().helpTabActive() && !m_helpTab) {
        m_helpTab = new HelpTabButton(m_stripContent);
        m_helpTab->setDark(dark);
        connect(m_helpTab, &HelpTabButton::onClose, &m_state.tabs(), &TabList::closeHelpTab);
    } else if (!m_state.tabs().helpTabActive() && m_helpTab) {
        m_helpTab->hide();
        m_helpTab->deleteLater();
        m_helpTab = nullptr;
    }
    if (m_notesTab)
        m_notesTab->setActive(m_state.tabs().notesTabActive());

    QList<QUuid> order;
    for (TerminalSession *session : m_state.tabs().sessions())
        order.append(session->id());
    // Any button whose session id is missing from this set is removed from the hash; the rest keep
    // their widget and its state.
    const QSet<QUuid> kept(order.cbegin(), order.cend());
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // The tab may be the one whose close brought us here: it goes once its signal returns.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_tabs.erase(it);
    }
    // While notes or help is selected, no session tab is shown as active, even if the list has an
    // active session id.
    const bool contentSelected = m_state.tabs().notesTabActive() || m_state.tabs().helpTabActive();
    QList<QWidget *> items;
    if (m_notesTab)
        items.append(m_notesTab);
    if (m_helpTab)
        items.append(m_helpTab);
    // Only ids with no button yet get makeTab. For example, with buttons for A and B and sessions
    // [A, C, B], nothing is removed, C is created, and items becomes [A, C, B] after any notes or
    // help button.
    for (const QUuid &id : order) {
        TabButtonView *tab = m_tabs.value(id);
        if (!tab) {
            tab = makeTab(id);
            m_tabs.insert(id, tab);
        }
        tab->setActive(!contentSelected && m_state.tabs().activeSessionID() == id);
        items.append(tab);
    }
    // In the state's order; the trailing stretch stays last.
    arrangeInOrder(*m_stripLayout, items, Qt::AlignVCenter);
    // Asks the reveal helper to bring the now-selected tab into view after the relayout.
    m_reveal->request();
}

QWidget *NavBarView::selectedTab() const
{
    // Notes takes priority over help, and help over the active session. It is nullptr when nothing
    // is selected.
    if (m_state.tabs().notesTabActive())
        return m_notesTab;
    if (m_state.tabs().helpTabActive())
        return m_helpTab;
    const std::optional<QUuid> active = m_state.tabs().activeSessionID();
    return active ? m_tabs.value(*active) : nullptr;
}

void NavBarView::newTab()
{
    // A New Tab click does nothing while the tab list refuses new sessions.
    if (!m_state.tabs().canCreateSession())
        return;
    m_state.tabs().createSession();
}

void NavBarView::dropOnTab(const QString &text, const QUuid &target)
{
    const std::optional<QUuid> dragged = TabRules::parseDragText(text);
    // Dropped text that does not parse as a dragged tab is ignored.
    if (!dragged)
        return;
    m_state.tabs().reorderSessions(*dragged, target);
}

QRect NavBarView::cardRect() const
{
    // For example, a 400-wide bar gives a card from x 8 to 392, starting 8 from the top and ending
    // 6 above the bottom.
    return rect().adjusted(padSide, padTop, -padSide, -padBottom);
}

QSize NavBarView::sizeHint() const
{
    // The height is pinned to preferredHeight; only the width comes from the layouts.
    return {QWidget::sizeHint().width(), preferredHeight()};
}

QSize NavBarView::minimumSizeHint() const
{
    return {QWidget::minimumSizeHint().width(), preferredHeight()};
}

void NavBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The drag handle covers exactly the card, so the padding around it does not drag. It is
    // lowered again to stay under the rows' widgets.
    m_dragHandle->setGeometry(cardRect());
    m_dragHandle->lower();
}

void NavBarView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.preferences().theme();
    QPainter p(this);
    const QRectF card(cardRect());
    // The card is painted first, then the half-pixel divider sits in the one-pixel gap left
    // between the rows.
    CardPainting::paint(p, card, LarkRadius::lg, theme.L2(), theme.stroke2(), theme.innerHighlight());
    p.fillRect(QRectF(card.left(), card.top() + rowOneHeight + 0.25, card.width(), 0.5),
               theme.stroke1());
}

bool NavBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip->viewport() && event->type() == QEvent::Wheel) {
        // A plain wheel scrolls the strip sideways, since it has nothing to scroll upright.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Pixel deltas, from precise devices, are used as they are. Otherwise angleDelta / 4
        // applies, so a 120-unit wheel notch scrolls 30 pixels.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4
                                                          : wheel->pixelDelta();
        QScrollBar *bar = m_strip->horizontalScrollBar();
        // A horizontal delta wins; otherwise the vertical one is used. Scrolling down gives y =
        // −120, so the value rises by 30 and the strip moves right.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        // Returning true keeps the scroll area from also handling the wheel.
        return true;
    }
    // Only the strip's own viewport and content widget count as bare; the filter is not installed
    // on the tab buttons.
    const bool bare = watched == m_stripContent || watched == m_strip->viewport();
    if (bare
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
            || event->type() == QEvent::MouseButtonRelease)) {
        // The strip's free space drags the panel like the rest of the bar.
        QCoreApplication::sendEvent(m_dragHandle, event);
        // Consumed so the scroll area does not act on the press or move itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace wendlark
