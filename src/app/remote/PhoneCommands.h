#pragma once

#include "remote/PhonePacing.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEvent.h"
#include "remote/SessionInfo.h"

#include <QList>

#include <functional>
#include <optional>

namespace wendlark {

// The seven commands a phone gives, and the screen of the tab a phone is about to show, as callbacks
// the central state installs on each transport (the local server and the relay client); they know
// nothing of tabs themselves.
class PhoneCommands {
public:
    using BytesCallback = std::function<void(const QByteArray &)>;
    using CreateCallback = std::function<std::optional<SessionCreatedPayload>()>;
    using SwitchCallback = std::function<void(const QString &)>;
    using SessionsCallback = std::function<QList<SessionInfo>()>;
    using SessionInputCallback = std::function<void(const QString &, const QByteArray &)>;
    // A tab's current screen as a "terminalScreen" event; nothing for an id that names no tab.
    using ScreenCallback = std::function<std::optional<SessionEvent>(const QString &)>;
    // Lines of a tab's history as a "terminalHistory" event, for the request a phone sent;
    // nothing for an id that names no tab or a request that is not one.
    using HistoryCallback =
        std::function<std::optional<SessionEvent>(const QString &, const QByteArray &)>;

    void setOnTerminalInput(BytesCallback callback) { m_onTerminalInput = std::move(callback); }
    void setOnTerminalResize(BytesCallback callback) { m_onTerminalResize = std::move(callback); }
    void setOnCreateSession(CreateCallback callback) { m_onCreateSession = std::move(callback); }
    void setOnSwitchSession(SwitchCallback callback) { m_onSwitchSession = std::move(callback); }
    void setOnGetSessions(SessionsCallback callback) { m_onGetSessions = std::move(callback); }
    void setOnSendInputToSession(SessionInputCallback callback)
    {
        m_onSendInputToSession = std::move(callback);
    }
    void setOnGetScreen(ScreenCallback callback) { m_onGetScreen = std::move(callback); }
    void setOnGetHistory(HistoryCallback callback) { m_onGetHistory = std::move(callback); }

protected:
    // Typing and a size report, which need no answer: input with a session id goes to that
    // session only, without one to the active session; the two never stand in for each other.
    // Both keep to the phone's pace. False for every other event, which the transport handles
    // itself.
    bool deliverWithoutAnswer(const SessionEvent &event, PhonePacing &pacing) const
    {
        switch (event.type()) {
        case EventType::TerminalInput:
            if (!pacing.admitInput(event.payload().size()))
                return true;
            if (const auto &id = event.sessionID()) {
                if (m_onSendInputToSession)
                    m_onSendInputToSession(*id, event.payload());
            } else if (m_onTerminalInput) {
                m_onTerminalInput(event.payload());
            }
            return true;
        case EventType::TerminalResize:
            if (m_onTerminalResize)
                pacing.resize(event.payload(), m_onTerminalResize);
            return true;
        default: return false;
        }
    }

    // A new tab for the phone, within its pace; nothing when it is over it or none was made.
    std::optional<SessionCreatedPayload> createWithinPace(PhonePacing &pacing) const
    {
        if (!m_onCreateSession || !pacing.admitCreate())
            return std::nullopt;
        return m_onCreateSession();
    }

    std::optional<SessionEvent> currentScreen(const QString &sessionID) const
    {
        return m_onGetScreen ? m_onGetScreen(sessionID) : std::nullopt;
    }

    // The history a phone asked for, within its pace.
    std::optional<SessionEvent> historyWithinPace(const SessionEvent &request, PhonePacing &pacing) const
    {
        const auto &id = request.sessionID();
        if (!m_onGetHistory || !id || !pacing.admitHistory())
            return std::nullopt;
        return m_onGetHistory(*id, request.payload());
    }

    BytesCallback m_onTerminalInput;
    BytesCallback m_onTerminalResize;
    CreateCallback m_onCreateSession;
    SwitchCallback m_onSwitchSession;
    SessionsCallback m_onGetSessions;
    SessionInputCallback m_onSendInputToSession;
    ScreenCallback m_onGetScreen;
    HistoryCallback m_onGetHistory;
};

} // namespace wendlark
