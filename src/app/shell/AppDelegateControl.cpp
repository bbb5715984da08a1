/*
 * Answers the requests of a command-line start. carryOut picks a branch by the request's kind:
 * show, hide or toggle the panel, open a tab, select one, or list them. Each answer is a
 * ControlAnswer holding success, a refusal reason and output text. Opening and selecting a tab end
 * in showPanelWhenLaunched, so the panel comes out at once, or when the splash ends. A listing is
 * either tab-separated lines or one compact JSON array.
 */
#include "shell/AppDelegate.h"

#include "base/LarkStateTypes.h"
#include "models/ShellLine.h"
#include "models/TerminalSession.h"
#include "shell/PanelController.h"
#include "state/LarkState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;
using Kind = ControlRequest::Kind;

// Gives each status the word the listing shows; live reads "running" and dead reads "ended".
QString statusText(SessionStatus status)
{
    switch (status) {
    case SessionStatus::idle: return u"idle"_s;
    case SessionStatus::live: return u"running"_s;
    case SessionStatus::attn: return u"attention"_s;
    case SessionStatus::dead: return u"ended"_s;
    }
    // Reached only for a value outside the named cases, and lists an empty status.
    return {};
}

// A failed answer carrying the reason and no output.
ControlAnswer refused(const QString &why)
{
    return {false, why, {}};
}

} // namespace

ControlAnswer AppDelegate::carryOut(const ControlRequest &request)
{
    switch (request.kind) {
    case Kind::show: showPanelWhenLaunched(); return {};
    case Kind::hide:
        // Collapses only a panel that is already out and expanded; togglePanel would open a
        // collapsed one.
        if (m_launched && m_state->panel().isExpanded())
            togglePanel();
        return {};
    case Kind::toggle:
        // Before the launch has brought the panel out there is nothing to hide yet. Where the
        // desktop runs it as the hot key (a Wayland shortcut), it does what the hot key does.
        if (m_launched && !splash() && m_controller)
            m_controller->hotKeyPressed();
        else
            showPanelWhenLaunched();
        return {};
    case Kind::newTab: return openTab(request);
    case Kind::selectTab: return selectTab(request.tab);
    case Kind::listTabs: return {true, {}, tabListing(request.json)};
    }
    // Reached only for a kind value that the switch does not name.
    return refused(u"unknown request"_s);
}

ControlAnswer AppDelegate::openTab(const ControlRequest &request)
{
    TabList &tabs = m_state->tabs();
    // Refused once TabList::maxTabs tabs are open, before any directory or command is looked at.
    if (!tabs.canCreateSession())
        return refused(
            u"no tab was opened: %1 tabs are open, the most there can be"_s.arg(TabList::maxTabs));
    // Checked again here: the directory may have gone since the start that asked looked.
    if (!request.directory.isEmpty()) {
        if (const QString refusal = ControlRequest::directoryRefusal(request.directory);
            !refusal.isEmpty())
            return refused(refusal);
    }
    const QByteArray line = ControlRequest::typedLine(request.command);
    // typedLine gives an empty line for a command with control characters, so an empty line from a
    // non-empty command means refusal; an empty command types nothing.
    if (!request.command.isEmpty() && line.isEmpty())
        return refused(u"the command has control characters in it"_s);
    TabList::NewTab tab;
    if (!request.directory.isEmpty())
        tab.directory = request.directory;
    tab.title = request.title;
    TerminalSession *session = tabs.createSession(tab);
    // Typed as one line after the way into the directory; the shell stays when it ends.
    if (!line.isEmpty())
        session->typeOnceStarted(line);
    showPanelWhenLaunched();
    // The caller's output is the new tab's id followed by a newline.
    return {true, {}, session->idText() + u'\n'};
}

ControlAnswer AppDelegate::selectTab(const QString &tab)
{
    TabList &tabs = m_state->tabs();
    const QList<TerminalSession *> sessions = tabs.sessions();
    bool numbered = false;
    const int number = tab.toInt(&numbered);
    TerminalSession *chosen = nullptr;
    // The tab is named by a 1-based position or by its id. With three tabs, "2" picks
    // sessions.at(1), while "0" or "4" is refused as a number. Text that is not a number is read
    // as a UUID; one that does not parse finds no session.
    if (numbered && number >= 1 && number <= sessions.size())
        chosen = sessions.at(number - 1);
    else if (!numbered)
        chosen = tabs.session(QUuid::fromString(tab));
    if (!chosen)
        return refused(numbered ? u"there is no tab %1: %2 tabs are open"_s.arg(tab).arg(sessions.size())
                                : u"no tab has the id %1"_s.arg(tab));
    tabs.switchToSession(chosen->id());
    showPanelWhenLaunched();
    return {};
}

QString AppDelegate::tabListing(bool json) const
{
    QJsonArray array;
    QString lines;
    for (const TerminalSession *session : m_state->tabs().sessions()) {
        // A tab with no known directory lists an empty directory field.
        const QString directory = session->currentDirectory()
                                    ? ShellLine::normalizeDirectory(*session->currentDirectory())
                                    : QString();
        const QString status = statusText(session->status());
        if (json) {
            array.append(QJsonObject{{"id"_L1, session->idText()},
                                     {"title"_L1, session->title()},
                                     {"directory"_L1, directory},
                                     {"status"_L1, status},
                                     {"program"_L1, session->foregroundProgram()},
                                     {"active"_L1, m_state->tabs().activeSessionID() == session->id()}});
            continue;
        }
        // A title is the program's own text: a tab or a line break in it would split the line.
        QString title = session->title();
        QString program = session->foregroundProgram();
        for (QString *text : {&title, &program}) {
            for (QChar &c : *text) {
                // Each character below 0x20, and DEL, becomes a space, so "vim\tx" lists as "vim
                // x".
                if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                    c = u' ';
            }
        }
        // One line per tab in the list's order: id, title, directory, status and program, joined
        // by tabs.
        lines += QStringList{session->idText(), title, directory, status, program}.join(u'\t') + u'\n';
    }
    if (json)
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n';
    return lines;
}

} // namespace wendlark
