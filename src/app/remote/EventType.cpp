/*
 * Maps each EventType to its wire text through one table indexed by the enumerator's value, and
 * maps text back by a linear scan of the same table.
 */
#include "remote/EventType.h"

#include <array>

namespace wendlark {

namespace {

// Entries must follow the enum's declaration order, because each string's index is the enumerator
// it stands for. A new enumerator needs its string at the same position.
constexpr std::array<QLatin1StringView, kEventTypeCount> kRawValues = {
    QLatin1StringView("terminalOutput"),
    QLatin1StringView("terminalInput"),
    QLatin1StringView("terminalResize"),
    QLatin1StringView("terminalBell"),
    QLatin1StringView("terminalScreen"),
    QLatin1StringView("sessionStart"),
    QLatin1StringView("sessionEnd"),
    QLatin1StringView("sessionState"),
    QLatin1StringView("ping"),
    QLatin1StringView("pong"),
    QLatin1StringView("createSession"),
    QLatin1StringView("sessionCreated"),
    QLatin1StringView("switchSession"),
    QLatin1StringView("sessionSwitched"),
    QLatin1StringView("sessionList"),
    QLatin1StringView("screensOnly"),
    QLatin1StringView("terminalHistory"),
    QLatin1StringView("phoneAccessOff"),
    QLatin1StringView("inputRefused"),
    QLatin1StringView("closeSession"),
    QLatin1StringView("restartSession"),
};

} // namespace

QLatin1StringView rawValue(EventType type)
{
    // There is no bounds check, so the value must be a declared enumerator.
    return kRawValues[size_t(type)];
}

std::optional<EventType> eventTypeFromRaw(QStringView raw)
{
    for (int i = 0; i < kEventTypeCount; ++i) {
        // The comparison is exact and case-sensitive. The index of the first match is cast back to
        // the enum.
        if (raw == kRawValues[size_t(i)])
            return EventType(i);
    }
    return std::nullopt;
}

} // namespace wendlark
