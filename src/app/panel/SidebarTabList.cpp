/*
 * Keeps a row widget for each terminal session, plus an optional notes row and help row, in step
 * with the tab store. rebuild brings the set of widgets and their layout order up to date, and
 * refreshActive marks the row that matches the shown content. Session rows live in m_rows, keyed
 * by session id, so a rebuild reuses the widget of each surviving session and only creates or
 * retires the difference. After each rebuild and each active change, rowsChanged tells listeners.
 * paintEvent draws each visible row's shadow onto the list, beneath the row widgets.
 */
#include "panel/SidebarTabList.h"

#include "models/TerminalSession.h"
#include "state/LarkState.h"
#include "views/tabs/HelpTabRow.h"
#include "views/controls/LayoutOrder.h"
#include "views/tabs/NotesTabRow.h"
#include "views/tabs/SidebarTabRow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// Rows go later, not at once: the row may be the sender of the close that removes it.
template<typename Row>
void retire(QPointer<Row> &row)
{
    // Hiding takes the row off screen at once. Setting the QPointer to null is what lets the next
    // rebuild create a fresh row if that tab comes back.
    row->hide();
    row->deleteLater();
    row = nullptr;
}

} // namespace

// The layout is created with the list as its parent in the initializer list, so it exists before
// rebuild fills it.
SidebarTabList::SidebarTabList(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sidebarTabList"));
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(spacing);
    // Top alignment keeps the rows packed at the top when they take less height than the list.
    m_layout->setAlignment(Qt::AlignTop);
    connect(&state.tabs(), &TabList::sessionsChanged, this, &SidebarTabList::rebuild);
    connect(&state.tabs(), &TabList::notesTabOpenChanged, this, &SidebarTabList::rebuild);
    // selectedChanged drives both rebuild and refreshActive. Because rebuild ends by calling
    // refreshActive, that signal refreshes the active marks twice.
    connect(&state.tabs(), &TabList::selectedChanged, this, &SidebarTabList::rebuild);
    connect(&state.tabs(), &TabList::activeSessionIDChanged, this, &SidebarTabList::refreshActive);
    connect(&state.tabs(), &TabList::selectedChanged, this, &SidebarTabList::refreshActive);
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, this,
            &SidebarTabList::applyAppearance);
    rebuild();
}

// Each new row gets the current dark flag here, because applyAppearance only reaches rows already
// in the layout. lookChanged repaints the list because the list, not the row, paints the row's
// shadow.
void SidebarTabList::watch(SidebarRowFrame *row)
{
    row->setDark(m_state.preferences().isDark());
    connect(row, &SidebarRowFrame::lookChanged, this, qOverload<>(&QWidget::update));
}

void SidebarTabList::rebuild()
{
    // Each optional row is created only when its flag turns on and retired only when it turns off,
    // so an unchanged flag leaves the existing row, and its hover state, alone.
    if (m_state.tabs().notesTabOpen() && !m_notesRow) {
        m_notesRow = new NotesTabRow(this);
        watch(m_notesRow);
        connect(m_notesRow, &NotesTabRow::selectRequested, &m_state.tabs(), &TabList::openNotesTab);
        connect(m_notesRow, &NotesTabRow::closeRequested, &m_state.tabs(), &TabList::closeNotesTab);
    } else if (!m_state.tabs().notesTabOpen() && m_notesRow) {
        retire(m_notesRow);
    }
    if (m_state.tabs().helpTabActive() && !m_helpRow) {
        m_helpRow = new HelpTabRow(this);
        watch(m_helpRow);
        // The help row is wired for close only; it has no select connection.
        connect(m_helpRow, &HelpTabRow::closeRequested, &m_state,
                [this] { m_state.tabs().closeHelpTab(); });
    } else if (!m_state.tabs().helpTabActive() && m_helpRow) {
        retire(m_helpRow);
    }

    // Each session takes its old row out of m_rows, so whatever remains in m_rows afterwards
    // belongs to sessions that are gone. Example: with rows for A, B and C and sessions now B and
    // D, B's row is reused, D's is created, and A's and C's stay behind to be deleted.
    QHash<QUuid, SidebarTabRow *> kept;
    const QList<TerminalSession *> sessions = m_state.tabs().sessions();
    for (TerminalSession *session : sessions) {
        SidebarTabRow *row = m_rows.take(session->id());
        if (!row) {
            row = new SidebarTabRow(*session, this);
            watch(row);
            // Select and close capture only the id and call the store. Rename uses the session as
            // the connection's context, so that connection is dropped when the session object is
            // destroyed.
            const QUuid id = session->id();
            connect(row, &SidebarTabRow::selectRequested, &m_state,
                    [this, id] { m_state.tabs().switchToSession(id); });
            connect(row, &SidebarTabRow::closeRequested, &m_state,
                    [this, id] { m_state.tabs().closeSession(id); });
            connect(row, &SidebarTabRow::renameRequested, session, [session](const QString &title) {
                session->setTitle(title);
                session->setIsCustomTitle(true);
            });
        }
        kept.insert(session->id(), row);
    }
    // Rows of vanished sessions are hidden at once and deleted on the event loop, the same way
    // retire handles the optional rows.
    for (SidebarTabRow *gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;

    // The layout order is the notes row, then the help row, then the sessions in the store's
    // order. rowsInOrder and paintEvent walk the rows in this same order.
    QList<QWidget *> rows;
    if (m_notesRow)
        rows.append(m_notesRow);
    if (m_helpRow)
        rows.append(m_helpRow);
    for (TerminalSession *session : sessions)
        rows.append(m_rows.value(session->id()));
    // Laid out at once, not on a later turn, so that the list's new layout is known right away.
    arrangeInOrder(*m_layout, rows);
    refreshActive();
    update();
}

void SidebarTabList::refreshActive()
{
    // A session row is active only while neither the notes tab nor the help tab is active and its
    // id equals the active session id. The help row gets no mark here.
    const bool otherContent = m_state.tabs().notesTabActive() || m_state.tabs().helpTabActive();
    const std::optional<QUuid> active = m_state.tabs().activeSessionID();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setActive(!otherContent && active == it.key());
    if (m_notesRow)
        m_notesRow->setActive(m_state.tabs().notesTabActive());
    // Emitted on every call, even when no mark changed, so listeners always read selectedRow
    // again.
    emit rowsChanged();
}

// Checks in the same priority as refreshActive: notes, then help, then the active session. Returns
// null when none applies or when the active id has no row in m_rows.
SidebarRowFrame *SidebarTabList::selectedRow() const
{
    if (m_state.tabs().notesTabActive())
        return m_notesRow;
    if (m_state.tabs().helpTabActive())
        return m_helpRow;
    const std::optional<QUuid> active = m_state.tabs().activeSessionID();
    return active ? m_rows.value(*active) : nullptr;
}

void SidebarTabList::applyAppearance()
{
    const bool dark = m_state.preferences().isDark();
    for (SidebarRowFrame *row : rowsInOrder())
        row->setDark(dark);
    update();
}

// Reads the order from the layout itself and keeps only SidebarRowFrame widgets, so it matches
// what arrangeInOrder last placed.
QList<SidebarRowFrame *> SidebarTabList::rowsInOrder() const
{
    QList<SidebarRowFrame *> rows;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto *row = qobject_cast<SidebarRowFrame *>(m_layout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// The list paints the shadows itself because child rows draw over their parent, so each shadow
// ends up beneath its row. Row geometry is already in the list's coordinates, and hidden rows,
// such as rows waiting to be deleted, cast none.
void SidebarTabList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (SidebarRowFrame *row : rowsInOrder()) {
        if (row->isVisible() && row->castsShadow())
            SidebarRowFrame::paintShadow(p, QRectF(row->geometry()));
    }
}

} // namespace wendlark
