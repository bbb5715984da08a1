/*
 * Builds the sidebar column once in the constructor, stacking the header, the icon row, the
 * scrolling tab list, the notes and help sections, the sign-in row and the version label, with
 * hairline dividers between them. Each control forwards its click straight to LarkState or one of
 * its stores. applyState then redraws the controls' look from the state whenever the appearance,
 * update state, pin or settings-visibility signals fire, and once at construction. divider()
 * collects every hairline in m_dividers so that applyState can recolour them together. paintEvent
 * draws the column's rounded card behind everything, reading the theme from the preferences on
 * each paint.
 */
#include "panel/SidebarNavView.h"

#include "help/CommandLineHelpView.h"
#include "notes/NotesView.h"
#include "panel/SidebarTabList.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/tabs/ActiveTabReveal.h"
#include "views/frame/DragHandleView.h"
#include "views/frame/GitHubSignInView.h"
#include "views/controls/LarkPopover.h"
#include "views/controls/NavUpdateButton.h"
#include "views/controls/SidebarIconButton.h"
#include "views/frame/TrafficLightButtonsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace wendlark {

// The build's own version, as the about view shows it, in the line's "v" form.
const QString SidebarNavView::versionText = QStringLiteral("Wendlark v") + LarkState::currentVersion();

namespace {

// A hairline of the theme's faintest stroke across the column.
class Hairline : public QWidget {
public:
    // Spans the column's full width at a fixed one-pixel height; its colour comes later, from
    // setColor.
    explicit Hairline(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sidebarDivider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Fills only the top SidebarNavView::hairline (0.5) of the one-pixel-high widget, not its
        // whole height.
        p.fillRect(QRectF(0, 0, width(), SidebarNavView::hairline), m_color);
    }

private:
    QColor m_color;
};

} // namespace

// The order of the addWidget calls is the column's top-to-bottom order. Only the scroll area gets
// stretch 1, so it alone grows and shrinks with the panel's height while the other sections keep
// their size hints.
SidebarNavView::SidebarNavView(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("sidebarNavView"));
    setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildIconRow());
    column->addWidget(divider());

    m_tabList = new SidebarTabList(state, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sidebarTabScroll"));
    // A click on a row (a right click too) leaves the keyboard with the terminal.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars stay hidden so that none takes width from the fixed column; widgetResizable makes
    // the tab list take the viewport's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_tabList);
    // Neither the viewport nor the list fills its background, so the rounded card painted by
    // paintEvent shows through behind the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_tabList->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // The reveal gets the list's margin and a callback that returns the selected row.
    // SidebarTabList emits rowsChanged after every rebuild and every active-row refresh, and each
    // emission asks the reveal to bring that row into view.
    auto *reveal = new ActiveTabReveal(*m_scroll, SidebarTabList::margin,
                                       [this] { return m_tabList->selectedRow(); });
    connect(m_tabList, &SidebarTabList::rowsChanged, reveal, &ActiveTabReveal::request);

    auto *notes = new NotesView(state, true, this);
    column->addWidget(notes);
    column->addWidget(divider());
    auto *help = new CommandLineHelpView(state, true, this);
    column->addWidget(help);
    column->addWidget(divider());
    column->addWidget(new GitHubSignInView(state.preferences(), this));
    column->addWidget(divider());

    m_version = new QLabel(versionText, this);
    m_version->setObjectName(QStringLiteral("sidebarVersion"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setFont(LarkType::labelMonoReg());
    m_version->setContentsMargins(12, 8, 12, 8);
    column->addWidget(m_version);
    // The two sections may open panels over their neighbours.
    notes->raise();
    help->raise();

    // Every signal that changes a control's look lands in applyState, which redoes the whole look
    // rather than only the changed part. The direct call below sets the first look before any
    // signal fires.
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this,
            &SidebarNavView::applyState);
    connect(&state, &LarkState::updateStateChanged, this, &SidebarNavView::applyState);
    connect(&state.panel(), &PanelStore::isPinnedChanged, this, &SidebarNavView::applyState);
    connect(&state.panel(), &PanelStore::showSettingsChanged, this, &SidebarNavView::applyState);
    applyState();
}

// The header is a DragHandleView bound to the panel store, not a plain widget, and the window
// buttons, update button and layout button are laid out inside it at the fixed headerHeight of 32.
QWidget *SidebarNavView::buildHeader()
{
    auto *header = new DragHandleView(m_state.panel(), this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(6);
    row->addWidget(new TrafficLightButtonsView(m_state, header), 0, Qt::AlignVCenter);
    // The spacer and the layout button share what room is left, half each.
    row->addStretch(1);
    // applyState dereferences m_update and m_layoutButton, so the constructor has to call
    // buildHeader before its own applyState call.
    m_update = new NavUpdateButton(header);
    m_update->setObjectName(QStringLiteral("sidebarUpdateButton"));
    row->addWidget(m_update, 0, Qt::AlignVCenter);
    m_layoutButton = new SidebarIconButton(QStringLiteral("rectangle.topthird.inset.filled"),
                                           LarkButtonTone::normal, header);
    m_layoutButton->setObjectName(QStringLiteral("sidebarLayoutButton"));
    m_layoutButton->setToolTip(QStringLiteral("Switch to Top-bar Layout"));
    row->addWidget(m_layoutButton, 1);
    // A click only asks LarkState for the top-bar layout; this view does not hide or remove
    // itself.
    connect(m_layoutButton, &QAbstractButton::clicked, this,
            [this] { m_state.setTabLayout(TabLayout::topBar); });
    return header;
}

QWidget *SidebarNavView::buildIconRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sidebarIconRow"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    // Every button is added with stretch 1, so the four share the row's width equally. In the
    // 180-wide column, after the 8 px side margins and three 4 px gaps, each gets about (180 - 16
    // - 12) / 4 = 38.
    auto add = [this, bar, row](const char *name, const QString &icon, LarkButtonTone tone) {
        auto *button = new SidebarIconButton(icon, tone, bar);
        button->setObjectName(QLatin1String(name));
        row->addWidget(button, 1);
        return button;
    };
    // The appearance and pin icons set here are only starting values; applyState replaces them
    // with the ones for the current state.
    m_newTab = add("sidebarNewTabButton", QStringLiteral("plus"), LarkButtonTone::cta);
    m_newTab->setToolTip(QStringLiteral("New Tab"));
    m_appearance = add("sidebarAppearanceButton", QStringLiteral("sun.max.fill"),
                       LarkButtonTone::normal);
    m_pin = add("sidebarPinButton", QStringLiteral("pin.slash"), LarkButtonTone::normal);
    m_settings = add("sidebarSettingsButton", QStringLiteral("gearshape"), LarkButtonTone::normal);
    m_settings->setToolTip(QStringLiteral("Settings"));

    connect(m_newTab, &QAbstractButton::clicked, this, [this] {
        // The limit is the callers' to keep; a phone's tabs are not held to it.
        if (m_state.tabs().canCreateSession())
            m_state.tabs().createSession();
    });
    // The toggles only change the stores. The icons and tooltips catch up when the stores' signals
    // reach applyState.
    connect(m_appearance, &QAbstractButton::clicked, this,
            [this] { m_state.preferences().toggleAppearance(); });
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_state.panel().togglePin(); });
    // The same popover as the top bar's: a click that lands just after it closed itself does not
    // open it again.
    m_settingsPopover = LarkPopover::attach(
        m_state.panel(), m_state.preferences(), QStringLiteral("settings"), m_settings,
        &PanelStore::showSettings, &PanelStore::setShowSettings, &PanelStore::showSettingsChanged,
        [this] { return new SettingsPopoverView(m_state); });
    // Beside the gear rather than below it: under a gear near the panel's top, a panel low on the
    // screen leaves the tall popover no room.
    m_settingsPopover->setPlacement(LarkPopover::Placement::topTrailing);
    // The gear's clicks go to the popover's triggerClicked, not to setShowSettings, so the popover
    // decides whether a click opens it or closes it.
    connect(m_settings, &QAbstractButton::clicked, m_settingsPopover, &LarkPopover::triggerClicked);
    return bar;
}

// Each divider is both returned for the layout and kept in m_dividers. That list is where
// applyState finds the hairlines to recolour, so a hairline made any other way would never get a
// colour.
QWidget *SidebarNavView::divider()
{
    auto *line = new Hairline(this);
    m_dividers.append(line);
    return line;
}

QWidget *SidebarNavView::settingsButton() const
{
    return m_settings;
}

// Redoes every state-driven look in one pass from the current preferences, update state and panel
// store, so the connected signals can call it in any order and as often as they fire.
void SidebarNavView::applyState()
{
    const bool dark = m_state.preferences().isDark();
    const LarkTheme theme(dark, std::nullopt);
    for (QWidget *line : std::as_const(m_dividers))
        static_cast<Hairline *>(line)->setColor(theme.stroke1());
    m_update->setDark(dark);
    m_update->setUpdateState(m_state.updateState());
    // The update button is handled separately above because it is a NavUpdateButton, not one of
    // these icon buttons.
    for (SidebarIconButton *button : {m_layoutButton, m_newTab, m_appearance, m_pin, m_settings})
        button->setDark(dark);
    // The appearance button shows the mode a click switches to: in dark mode it shows the sun and
    // offers light mode.
    m_appearance->setIcon(dark ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill"));
    m_appearance->setToolTip(dark ? QStringLiteral("Switch to Light Mode")
                                  : QStringLiteral("Switch to Dark Mode"));
    const bool pinned = m_state.panel().isPinned();
    // When pinned, the button is on, with the filled pin and an unpin tooltip. When unpinned, it
    // is off, with the slashed pin.
    m_pin->setOn(pinned);
    m_pin->setIcon(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin.slash"));
    m_pin->setToolTip(pinned ? QStringLiteral("Unpin Panel") : QStringLiteral("Pin Panel Open"));
    // The gear stays lit while the panel store's showSettings is true.
    m_settings->setOn(m_state.panel().showSettings());
    // The label takes its text colour from its palette, so a copy of the palette with the muted
    // foreground is set back on it.
    QPalette palette = m_version->palette();
    palette.setColor(QPalette::WindowText, theme.fgMute());
    m_version->setPalette(palette);
    // The card's fill and strokes in paintEvent depend on the dark flag, so the card is repainted
    // too.
    update();
}

QSize SidebarNavView::sizeHint() const
{
    // The width is always columnWidth. The 400 is only the height the layout starts from, and the
    // scroll area's stretch lets the real height differ.
    return {columnWidth, 400};
}

// Paints the card in three passes on one rounded outline: the L2 fill, a half-pixel stroke2
// border, then the same border again with a gradient pen that lights its upper part.
void SidebarNavView::paintEvent(QPaintEvent *)
{
    const LarkTheme theme(m_state.preferences().isDark(), std::nullopt);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, LarkRadius::lg, LarkRadius::lg);
    p.fillPath(shape, theme.L2());
    // The rect is inset by half of the 0.5 pen width so that the stroke lies wholly inside the
    // widget. The radius shrinks by the same 0.25 so the border follows the fill's corners.
    const QRectF inner = box.adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal innerRadius = LarkRadius::lg - 0.25;
    p.setPen(QPen(theme.stroke2(), 0.5));
    p.drawRoundedRect(inner, innerRadius, innerRadius);
    // The gradient runs straight down from the top-left corner to mid-height on the left edge.
    // Below the midpoint the pen is fully clear, so the highlight shows only on the border's upper
    // half.
    QLinearGradient gradient(box.topLeft(), QPointF(box.left(), box.center().y()));
    QColor clear = theme.innerHighlight();
    clear.setAlphaF(0);
    gradient.setColorAt(0, theme.innerHighlight());
    gradient.setColorAt(1, clear);
    p.setPen(QPen(QBrush(gradient), 0.5));
    p.drawRoundedRect(inner, innerRadius, innerRadius);
}

} // namespace wendlark
