#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace wendlark {

class TerminalGrid;

struct TerminalMatch {
    qint64 line = 0;
    int column = 0;
    int length = 0; // in cells
    friend bool operator==(const TerminalMatch &, const TerminalMatch &) = default;
};

// Plain, case-insensitive search through the scrollback and the screen, a row at a time,
// wrapping around at either end.
class TerminalSearch {
public:
    // Searches from just after (or, backward, just before) the cell `column` of `line`; with
    // `inclusive` that cell itself may start the match.
    static std::optional<TerminalMatch> find(const TerminalGrid &grid, const QString &needle,
                                             bool backward, qint64 line, int column, bool inclusive);
};

} // namespace wendlark
