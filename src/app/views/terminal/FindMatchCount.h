#pragma once

#include <QString>

namespace wendlark {

class TerminalEngine;

namespace FindMatchCount {

// The count stops here: it runs on every keystroke of the query, on the main thread.
inline constexpr int maximum = 5000;

// Occurrences of `query` in the terminal's buffer, ignoring case: each row on its own (an
// occurrence cut by a wrap is not counted, as the search does not find it either), occurrences
// never overlapping, at most `maximum`. Every line the buffer still holds is walked, the same
// lines the search steps through.
int count(const TerminalEngine &engine, const QString &query);

} // namespace FindMatchCount
} // namespace wendlark
