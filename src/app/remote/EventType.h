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
};

inline constexpr int kEventTypeCount = int(EventType::SessionList) + 1;

QLatin1StringView rawValue(EventType type);
// Nothing for text that is not one of the raw values (the comparison is exact, case included).
std::optional<EventType> eventTypeFromRaw(QStringView raw);

} // namespace wendlark
