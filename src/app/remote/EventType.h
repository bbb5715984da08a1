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
};

inline constexpr int kEventTypeCount = int(EventType::TerminalHistory) + 1;

QLatin1StringView rawValue(EventType type);
// Nothing for text that is not one of the raw values (the comparison is exact, case included).
std::optional<EventType> eventTypeFromRaw(QStringView raw);

} // namespace wendlark
