#pragma once

#include "remote/ScreenLine.h"

namespace wendlark {

// The styled picture of one session's screen at a phone's size: exactly `rows` lines, top first.
// Where the screen stands in its tab's history goes with it, so a page that keeps history lines
// knows which lines it lacks: `top` numbers the first row, `first` the oldest line still kept,
// and the numbers hold while `layout` stays (a new width lays the lines out anew).
struct TerminalScreenPayload {
    qint64 cols = 0;
    qint64 rows = 0;
    QList<ScreenLine> lines;
    qint64 layout = 0;
    qint64 first = 0;
    qint64 top = 0;
    // How the tab draws: the page resolves palette indexes and default colours with the desktop's
    // palette of that appearance. An earlier peer sends none: dark.
    bool light = false;
    // The cursor's row: the page may leave out the blank rows below it, never one above it.
    // An earlier peer sends none (-1): every row is drawn.
    qint64 cursorRow = -1;

    // Compact JSON as UTF-8, ready to be the payload of a "terminalScreen" event.
    QByteArray encode() const;
    // Every key of the three records is required but the colour keys and the history's place
    // (an earlier peer sends none: no history); a snapshot whose line count is not its row count
    // is refused.
    static std::optional<TerminalScreenPayload> decode(QByteArrayView json);

    friend bool operator==(const TerminalScreenPayload &, const TerminalScreenPayload &) = default;
};

} // namespace wendlark
