#pragma once

#include <QList>
#include <QUuid>

namespace wendlark {

class TerminalSession;

// The tabs as a phone reaches them: the list in tab order, the active tab, and the two things a
// phone may do to the list. The owner of the tab list implements it.
class PhoneTabs {
public:
    virtual ~PhoneTabs() = default;

    virtual QList<TerminalSession *> sessions() const = 0;
    virtual TerminalSession *activeSession() const = 0;
    virtual TerminalSession *session(const QUuid &id) const = 0;
    // A tab a phone asked for: not held to the tab cap, the phone has no other way to get one.
    virtual TerminalSession *createSession() = 0;
    virtual void switchToSession(const QUuid &id) = 0;
};

} // namespace wendlark
