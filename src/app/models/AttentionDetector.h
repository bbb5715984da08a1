#pragma once

#include "base/LarkStateTypes.h"

#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// Whether the program in a tab waits for the user (a question, a menu, a password), read from the
// rows ending where its cursor stands, and the status rule a tab applies with that reading and the
// daemon's word on its foreground program whenever one of them changes.
namespace wendlark::AttentionDetector {

// How many rows, ending at the row the cursor stands on, are read.
inline constexpr qsizetype rowsExamined = 12;

// Markers of a program at work; one on a line vetoes any prompt marker on that line.
inline constexpr std::array<QStringView, 7> busyMarkers = {
    u"esc to interrupt", u"recap:",     u"cooked for",  u"cooked down",
    u"churned for",      u"flummoxing", u"thought for",
};

// Markers of a program waiting for an answer. Lower case; U+276F is the heavy right-pointing
// angle a selection menu puts before its current choice.
inline constexpr std::array<QStringView, 29> promptMarkers = {
    u"\u276F 1.",
    u"\u276F 2.",
    u"\u276F 3.",
    u"\u276F 4.",
    u"\u276F 5.",
    u"\u276F 6.",
    u"\u276F 7.",
    u"\u276F 8.",
    u"\u276F 9.",
    u"esc to cancel",
    u"shift+tab",
    u"\u25C9", // fisheye: a selected radio choice
    u"\u2611", // ballot box with check
    u"\u2610", // empty ballot box
    u"\u2023", // triangular bullet
    u"[y/n] ",
    u"[y/n]?",
    u"[y/n]",
    u" (y/n) ",
    u"(y/n)",
    u"password: ",
    u"password for ",
    u"passphrase:",
    u"passphrase: ",
    u"overwrite ",
    u"(yes/no)",
    u"press enter to continue",
    u"press any key to continue",
    u"return to continue",
};

// A line that is exactly this is an empty input prompt: nothing above it counts any more.
inline constexpr QStringView stopLine = u"\u276F";

// The row the reading ends at: the cursor's, or the last row with text when the cursor stands
// below it (a program that parks its cursor under a menu).
int anchorRow(const QStringList &screenRows, int cursorRow);

// The lowest of `rows` (top to bottom; only the last rowsExamined count) that asks the user
// something; none when none does, or when a stop line or a busy marker below it says the program
// has moved on.
std::optional<qsizetype> questionRow(const QStringList &rows);

struct StatusChange {
    SessionStatus status;
    // Entering attn from another status: the user has not seen this prompt yet.
    bool clearAcknowledged;

    friend bool operator==(const StatusChange &, const StatusChange &) = default;
};

// The status rule: attn while a question waits, else live while a program other than the shell is
// in the foreground, else idle. Empty when the status stays as it is, so observers see no write; a
// dead tab never changes here.
std::optional<StatusChange> refreshStatus(SessionStatus status, bool busy, bool promptShown);

// The status the views draw: an attn the user has acknowledged shows as live.
SessionStatus effectiveStatus(SessionStatus status, bool acknowledged);

} // namespace wendlark::AttentionDetector
