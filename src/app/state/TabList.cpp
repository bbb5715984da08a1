/*
 * Holds the ordered terminal tabs, the notes-tab flag and the single selection, and schedules
 * their stored form to be saved. The constructor links list and front-tab changes, and makeSession
 * links each tab's own changes, to scheduleSessionSnapshotSave; a single-shot timer then calls
 * saveSessionSnapshots. Every selection change goes through select or setSelected. setSelected
 * moves the front terminal id along with a terminal selection but keeps it while the notes or help
 * are shown, which is how closing those tabs finds the terminal to return to.
 */
#include "state/TabList.h"

#include "base/AssignIfChanged.h"
#include "models/TerminalSession.h"
#include "services/DaemonClient.h"

namespace wendlark {

TabList::TabList(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Being single-shot, the timer fires saveSessionSnapshots once per arming rather than at a
    // fixed rate.
    m_snapshotSaveTimer.setSingleShot(true);
    m_snapshotSaveTimer.setInterval(snapshotSaveDelayMs);
    connect(&m_snapshotSaveTimer, &QTimer::timeout, this, &TabList::saveSessionSnapshots);
    connect(this, &TabList::sessionsChanged, this, &TabList::scheduleSessionSnapshotSave);
    connect(this, &TabList::activeSessionIDChanged, this, &TabList::scheduleSessionSnapshotSave);
}

TabList::~TabList() = default;

// This is a linear search in tab order, returning nullptr when no tab has the id.
TerminalSession *TabList::session(const QUuid &id) const
{
    for (TerminalSession *s : m_sessions) {
        if (s->id() == id)
            return s;
    }
    return nullptr;
}

TerminalSession *TabList::activeSession() const
{
    return m_activeSessionID ? session(*m_activeSessionID) : nullptr;
}

void TabList::setSelected(const SelectedContent &content)
{
    // The front id changes first, so its signal is emitted before selectedChanged. Notes or help
    // selections leave the front id untouched.
    if (content.isTerminal())
        setActiveSessionID(content.sessionID());
    assignIfChanged(this, m_selected, content, &TabList::selectedChanged);
}

void TabList::setActiveSessionID(const std::optional<QUuid> &id)
{
    assignIfChanged(this, m_activeSessionID, id, &TabList::activeSessionIDChanged);
}

void TabList::setNotesTabOpen(bool open)
{
    assignIfChanged(this, m_notesTabOpen, open, &TabList::notesTabOpenChanged);
}

// Only a terminal selection is checked against the list. The notes selection also marks the notes
// tab open, and the help selection needs nothing else.
void TabList::select(const SelectedContent &content)
{
    switch (content.kind()) {
    case SelectedContent::Kind::terminal:
        // A stale id (a phone's, a closed tab's) selects nothing.
        if (!session(content.sessionID()))
            return;
        break;
    case SelectedContent::Kind::notes: setNotesTabOpen(true); break;
    case SelectedContent::Kind::help: break;
    }
    setSelected(content);
}

TerminalSession *TabList::makeSession(const std::optional<QString> &daemonSessionID,
                                      std::optional<TerminalGridSize> gridSize, std::optional<QUuid> id)
{
    // An id that is null or already used by another tab is dropped, so the factory gives the tab a
    // fresh one.
    if (id && (id->isNull() || session(*id)))
        id.reset();
    TerminalSession *session = m_options.makeSession(id, daemonSessionID, gridSize, this);
    // What a stored tab is made of: a change to any of it is saved, so a crash loses nothing.
    for (const auto signal :
         {&TerminalSession::titleChanged, &TerminalSession::isCustomTitleChanged,
          &TerminalSession::currentDirectoryChanged, &TerminalSession::lastDaemonSessionIDChanged,
          &TerminalSession::sizeChanged, &TerminalSession::effectiveStatusChanged})
        connect(session, signal, this, &TabList::scheduleSessionSnapshotSave);
    // The signal is emitted before the tab is appended or started, so listeners can wire the
    // session first.
    emit sessionMade(session);
    return session;
}

// If "Terminal 10" and "Terminal 11" are taken, the trailing number 10 is parsed with stem
// "Terminal", and the loop tries 11 (taken) and then returns "Terminal 12". An unnumbered "Shell"
// counts from 1, giving "Shell 2". In "a b", "b" is not a number, so the whole text is the stem:
// "a b 2".
QString TabList::unusedTitle(const QString &title, const QStringList &taken)
{
    if (!taken.contains(title))
        return title;
    const qsizetype space = title.lastIndexOf(u' ');
    bool numbered = false;
    int number = space < 0 ? 0 : title.mid(space + 1).toInt(&numbered);
    const QString stem = numbered ? title.left(space) : title;
    if (!numbered)
        number = 1;
    QString candidate;
    do
        candidate = stem + u' ' + QString::number(++number);
    while (taken.contains(candidate));
    return candidate;
}

TerminalSession *TabList::createSession(const NewTab &tab)
{
    std::optional<QString> directory = tab.directory;
    // The directory is read from the tab that was in front before the new one takes its place.
    if (!directory && m_options.newTabsInActiveDirectory()) {
        if (const TerminalSession *active = activeSession())
            directory = active->currentDirectory();
    }
    TerminalSession *session = makeSession(std::nullopt);
    if (!tab.title.isEmpty()) {
        session->setTitle(tab.title);
        session->setIsCustomTitle(true);
    } else {
        QStringList taken;
        for (const TerminalSession *other : std::as_const(m_sessions))
            taken.append(other->title());
        session->setTitle(unusedTitle(session->title(), taken));
    }
    // The new shell is taken there as a restored one is, by the same safe line.
    if (directory && !directory->isEmpty()) {
        session->setCurrentDirectory(directory);
        session->setRestoreDirectory(directory);
    }
    // The tab must be in the list before select, because select ignores ids it cannot find.
    m_sessions.append(session);
    session->startProcessIfNeeded();
    emit sessionsChanged();
    select(SelectedContent::terminal(session->id()));
    emit sessionCreated(session);
    return session;
}

void TabList::closeSession(const QUuid &id)
{
    const qsizetype index = m_sessions.indexOf(session(id));
    if (index < 0)
        return;
    // Closing the only tab first creates a replacement, so the list is never empty. That new tab
    // becomes active, so the neighbour step below is skipped. It is appended at the end, so index
    // still points at the closing tab.
    if (m_sessions.size() == 1)
        createSession();
    TerminalSession *closing = m_sessions.at(index);
    closing->terminate();
    emit sessionClosing(closing);
    m_sessions.removeAt(index);
    emit sessionsChanged();
    if (m_activeSessionID == id) {
        // Its neighbour comes to the front; the notes or the help stay shown if they were.
        const QUuid next = m_sessions.at(std::min(index, m_sessions.size() - 1))->id();
        if (m_selected.isTerminal())
            setSelected(SelectedContent::terminal(next));
        else
            setActiveSessionID(next);
    }
    // Deletion is deferred so that sessionClosing listeners can still use the session.
    closing->deleteLater();
}

void TabList::switchToSession(const QUuid &id)
{
    TerminalSession *tab = session(id);
    if (!tab)
        return;
    select(SelectedContent::terminal(id));
    tab->setAttnAcknowledged(true);
}

void TabList::reorderSessions(const QUuid &fromID, const QUuid &toID)
{
    if (fromID == toID)
        return;
    const qsizetype from = m_sessions.indexOf(session(fromID));
    const qsizetype to = m_sessions.indexOf(session(toID));
    if (from < 0 || to < 0)
        return;
    // The dragged tab takes the target's position and the tabs in between shift by one.
    m_sessions.move(from, to);
    emit sessionsChanged();
}

void TabList::openNotesTab()
{
    select(SelectedContent::notes());
}

void TabList::closeNotesTab()
{
    // This must be read before the flag changes, because it decides whether the view falls back to
    // the front terminal or to an empty selection.
    const bool shown = m_selected.isNotes();
    setNotesTabOpen(false);
    if (shown)
        setSelected(m_activeSessionID ? SelectedContent::terminal(*m_activeSessionID)
                                      : SelectedContent());
}

void TabList::reopenNotesTab(bool shown)
{
    if (shown)
        openNotesTab();
    else
        setNotesTabOpen(true);
}

void TabList::openHelpTab()
{
    select(SelectedContent::help());
}

void TabList::closeHelpTab()
{
    if (m_selected.isHelp())
        setSelected(m_activeSessionID ? SelectedContent::terminal(*m_activeSessionID)
                                      : SelectedContent());
}

void TabList::toggleNotesTab()
{
    m_selected.isNotes() ? closeNotesTab() : openNotesTab();
}

void TabList::toggleHelpTab()
{
    m_selected.isHelp() ? closeHelpTab() : openHelpTab();
}

void TabList::showActiveTerminal()
{
    if (!m_activeSessionID)
        return;
    select(SelectedContent::terminal(*m_activeSessionID));
    emit activeTerminalFocusRequested();
}

void TabList::selectSomethingToShow()
{
    // When notes or help are shown they stay shown; only the front id is filled in, with the first
    // tab.
    if (activeSession() || m_sessions.isEmpty())
        return;
    const QUuid first = m_sessions.first()->id();
    if (m_selected.isNotes() || m_selected.isHelp())
        setActiveSessionID(first);
    else
        setSelected(SelectedContent::terminal(first));
}

bool TabList::desktopShows(const TerminalSession &tab) const
{
    return panelShown() && m_selected.isTerminal() && m_selected.sessionID() == tab.id();
}

} // namespace wendlark
