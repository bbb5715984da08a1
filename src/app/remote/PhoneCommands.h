#pragma once

#include "remote/PhonePacing.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEvent.h"
#include "remote/SessionInfo.h"

#include <QList>

#include <functional>
#include <optional>

namespace wendlark {

// The nine commands a phone gives, and the screen of the tab a phone is about to show, as callbacks
// the central state installs on each transport (the local server and the relay client); they know
// nothing of tabs themselves.
class PhoneCommands {
public:
    using BytesCallback = std::function<void(const QByteArray &)>;
    // A phone's size report, with the phone's pacing as who reported it: it lives as long as
    // that phone's connection, and its destroyed() says the phone left.
    using ResizeCallback = std::function<void(const QObject *, const QByteArray &)>;
    using CreateCallback = std::function<std::optional<SessionCreatedPayload>()>;
    using SwitchCallback = std::function<void(const QString &)>;
    using SessionsCallback = std::function<QList<SessionInfo>()>;
    // False when the id names no tab: the phone is told its typing was refused.
    using SessionInputCallback = std::function<bool(const QString &, const QByteArray &)>;
    // A tab's current screen as a "terminalScreen" event; nothing for an id that names no tab.
    using ScreenCallback = std::function<std::optional<SessionEvent>(const QString &)>;
    // Lines of a tab's history as a "terminalHistory" event, for the request a phone sent;
    // nothing for an id that names no tab or a request that is not one.
    using HistoryCallback =
        std::function<std::optional<SessionEvent>(const QString &, const QByteArray &)>;

    void setOnTerminalInput(BytesCallback callback) { m_onTerminalInput = std::move(callback); }
    void setOnTerminalResize(ResizeCallback callback) { m_onTerminalResize = std::move(callback); }
    void setOnCreateSession(CreateCallback callback) { m_onCreateSession = std::move(callback); }
    void setOnSwitchSession(SwitchCallback callback) { m_onSwitchSession = std::move(callback); }
    // Close and Restart of a tab whose shell ended, by its id; the list and the status that
    // follow tell the phones.
    void setOnCloseSession(SwitchCallback callback) { m_onCloseSession = std::move(callback); }
    void setOnRestartSession(SwitchCallback callback) { m_onRestartSession = std::move(callback); }
    void setOnGetSessions(SessionsCallback callback) { m_onGetSessions = std::move(callback); }
    void setOnSendInputToSession(SessionInputCallback callback)
    {
        m_onSendInputToSession = std::move(callback);
    }
    void setOnGetScreen(ScreenCallback callback) { m_onGetScreen = std::move(callback); }
    void setOnGetHistory(HistoryCallback callback) { m_onGetHistory = std::move(callback); }

protected:
    enum class Delivery {
        // Not typing nor a size: the transport handles it itself.
        notMine,
        delivered,
        // Typing for a tab that is no more: the transport tells the phone (inputRefused).
        refused,
    };
    // Typing and a size report, which need no answer but a refusal: input with a session id goes
    // to that session only, without one to the active session; the two never stand in for each
    // other. Both keep to the phone's pace.
    Delivery deliverWithoutAnswer(const SessionEvent &event, PhonePacing &pacing) const
    {
        switch (event.type()) {
        case EventType::TerminalInput:
            if (!pacing.admitInput(event.payload().size()))
                return Delivery::delivered;
            if (const auto &id = event.sessionID()) {
                if (m_onSendInputToSession && !m_onSendInputToSession(*id, event.payload()))
                    return Delivery::refused;
            } else if (m_onTerminalInput) {
                m_onTerminalInput(event.payload());
            }
            return Delivery::delivered;
        case EventType::TerminalResize:
            if (m_onTerminalResize) {
                pacing.resize(event.payload(),
                              [callback = m_onTerminalResize, phone = &pacing](
                                  const QByteArray &payload) { callback(phone, payload); });
            }
            return Delivery::delivered;
        default: return Delivery::notMine;
        }
    }

    // A new tab for the phone, within its pace; nothing when it is over it or none was made.
    std::optional<SessionCreatedPayload> createWithinPace(PhonePacing &pacing) const
    {
        if (!m_onCreateSession || !pacing.admitCreate())
            return std::nullopt;
        return m_onCreateSession();
    }

    // Close or Restart, for the tab the event names; false for any other event.
    bool endedTabCommand(const SessionEvent &event) const
    {
        const SwitchCallback *callback = event.type() == EventType::CloseSession   ? &m_onCloseSession
                                       : event.type() == EventType::RestartSession ? &m_onRestartSession
                                                                                   : nullptr;
        if (!callback)
            return false;
        if (*callback && event.sessionID())
            (*callback)(*event.sessionID());
        return true;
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
    ResizeCallback m_onTerminalResize;
    CreateCallback m_onCreateSession;
    SwitchCallback m_onSwitchSession;
    SwitchCallback m_onCloseSession;
    SwitchCallback m_onRestartSession;
    SessionsCallback m_onGetSessions;
    SessionInputCallback m_onSendInputToSession;
    ScreenCallback m_onGetScreen;
    HistoryCallback m_onGetHistory;
};

} // namespace wendlark
