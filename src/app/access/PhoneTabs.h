#pragma once

#include <QList>
#include <QUuid>

namespace wendlark {

class TerminalSession;

// The tabs as a phone reaches them: the list in tab order, the active tab, the three things a
// phone may do to the list, and whether the desktop shows a tab. The owner of the tab list implements
// it.
class PhoneTabs {
public:
    virtual ~PhoneTabs() = default;

    virtual QList<TerminalSession *> sessions() const = 0;
    virtual TerminalSession *activeSession() const = 0;
    virtual TerminalSession *session(const QUuid &id) const = 0;
    // A tab a phone asked for: not held to the tab cap, the phone has no other way to get one.
    virtual TerminalSession *createSession() = 0;
    virtual void switchToSession(const QUuid &id) = 0;
    virtual void closeSession(const QUuid &id) = 0;
    // Whether the desktop shows the tab now: a phone then leaves its size alone.
    virtual bool desktopShows(const TerminalSession &tab) const = 0;
};

} // namespace wendlark
