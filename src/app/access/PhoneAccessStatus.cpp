// PhoneAccess: each tab's status as the phones show it, and the change of it told to them.
#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"
#include "models/PreferencesStore.h"
#include "models/TerminalSession.h"
#include "remote/SessionEvent.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionInfo.h"

namespace wendlark {

namespace {

// The panel's mark as a phone names it: an attention the user has seen shows as busy, as the
// panel draws it.
QString phoneStatusName(SessionStatus status)
{
    switch (status) {
    case SessionStatus::attn: return QStringLiteral("waiting");
    case SessionStatus::live: return QStringLiteral("busy");
    case SessionStatus::idle: return QStringLiteral("idle");
    case SessionStatus::dead: return QStringLiteral("ended");
    }
    return QStringLiteral("idle");
}

} // namespace

SessionInfo PhoneAccess::sessionInfo(const TerminalSession &tab, bool isActive) const
{
    const SessionStatus status = tab.effectiveStatus();
    SessionInfo info{tab.idText(), tab.title(),       isActive, phoneStatusName(status),
                     std::nullopt, !tab.echoesInput()};
    if (status == SessionStatus::attn) {
        const AttentionPrompt::Reading reading = tab.waitingPrompt();
        WaitingPrompt prompt{reading.line, m_preferences.promptInPhoneNotifications(), {}};
        for (const AttentionPrompt::Answer &answer : reading.answers)
            prompt.answers.append({answer.label, answer.detail, answer.keys});
        info.prompt = std::move(prompt);
    }
    return info;
}

void PhoneAccess::tellStatus(const TerminalSession &tab)
{
    const QString id = tab.idText();
    // The echo is told with the status: a password asked is a change a phone must hear. So is
    // each new question, though the tab waits all along: the banner shows the one that waits.
    const SessionStatus status = tab.effectiveStatus();
    const QString name = phoneStatusName(status)
                       + (tab.echoesInput() ? QString() : QStringLiteral(" echo off"))
                       + (status == SessionStatus::attn
                              ? QStringLiteral(" question %1").arg(tab.questionsAsked())
                              : QString());
    const auto told = m_toldStatus.constFind(id);
    if (told != m_toldStatus.cend() && *told == name)
        return;
    m_toldStatus.insert(id, name);
    if (!phoneWatching())
        return;
    // In the tab's own lane, behind its screens: the banner comes after the screen that asks.
    const SessionEvent event(m_eventLog->nextEventID(), EventType::SessionState,
                             sessionInfo(tab, &tab == m_tabs.activeSession()).encode(),
                             SessionEvent::timestampNow(), id);
    if (const auto json = event.encode())
        sendToPhones(*json, id);
}

} // namespace wendlark
