#pragma once

#include <QStringView>
#include <QLatin1StringView>

#include <optional>

namespace wendlark {

// The kinds of SessionEvent. Only the raw text travels; the order is the declaration order.
enum class EventType {
    TerminalOutput,
    TerminalInput,
    TerminalResize,
    TerminalBell,
    TerminalScreen,
    SessionStart,
    SessionEnd,
    SessionState,
    Ping,
    Pong,
    CreateSession,
    SessionCreated,
    SwitchSession,
    SessionSwitched,
    SessionList,
    // A page that draws only the screens says so, and is sent no raw output.
    ScreensOnly,
    // Lines of a tab's history: asked for by a phone, answered with them.
    TerminalHistory,
    // The computer's word before it ends the connection because phone access on the network
    // was switched off: the page says so and does not try again.
    PhoneAccessOff,
    // Typing for a tab that is no more was not sent; the page says so.
    InputRefused,
    // A phone's Close and Restart of a tab whose shell ended.
    CloseSession,
    RestartSession,
};

inline constexpr int kEventTypeCount = int(EventType::RestartSession) + 1;

QLatin1StringView rawValue(EventType type);
// Nothing for text that is not one of the raw values (the comparison is exact, case included).
std::optional<EventType> eventTypeFromRaw(QStringView raw);

} // namespace wendlark
