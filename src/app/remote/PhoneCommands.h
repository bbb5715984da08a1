#pragma once

#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEvent.h"
#include "remote/SessionInfo.h"

#include <QList>

#include <functional>
#include <optional>

namespace wendlark {

// The six commands a phone gives, as callbacks the central state installs on each transport (the
// local server and the relay client); they know nothing of tabs themselves.
class PhoneCommands {
public:
    using BytesCallback = std::function<void(const QByteArray &)>;
    using CreateCallback = std::function<std::optional<SessionCreatedPayload>()>;
    using SwitchCallback = std::function<void(const QString &)>;
    using SessionsCallback = std::function<QList<SessionInfo>()>;
    using SessionInputCallback = std::function<void(const QString &, const QByteArray &)>;

    void setOnTerminalInput(BytesCallback callback) { m_onTerminalInput = std::move(callback); }
    void setOnTerminalResize(BytesCallback callback) { m_onTerminalResize = std::move(callback); }
    void setOnCreateSession(CreateCallback callback) { m_onCreateSession = std::move(callback); }
    void setOnSwitchSession(SwitchCallback callback) { m_onSwitchSession = std::move(callback); }
    void setOnGetSessions(SessionsCallback callback) { m_onGetSessions = std::move(callback); }
    void setOnSendInputToSession(SessionInputCallback callback)
    {
        m_onSendInputToSession = std::move(callback);
    }

protected:
    // Typing and a size report, which need no answer: input with a session id goes to that
    // session only, without one to the active session; the two never stand in for each other.
    // False for every other event, which the transport handles itself.
    bool deliverWithoutAnswer(const SessionEvent &event) const
    {
        switch (event.type()) {
        case EventType::TerminalInput:
            if (const auto &id = event.sessionID()) {
                if (m_onSendInputToSession)
                    m_onSendInputToSession(*id, event.payload());
            } else if (m_onTerminalInput) {
                m_onTerminalInput(event.payload());
            }
            return true;
        case EventType::TerminalResize:
            if (m_onTerminalResize)
                m_onTerminalResize(event.payload());
            return true;
        default:
            return false;
        }
    }

    BytesCallback m_onTerminalInput;
    BytesCallback m_onTerminalResize;
    CreateCallback m_onCreateSession;
    SwitchCallback m_onSwitchSession;
    SessionsCallback m_onGetSessions;
    SessionInputCallback m_onSendInputToSession;
};

} // namespace wendlark
