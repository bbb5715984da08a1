#pragma once

#include "remote/ScreenLine.h"

namespace wendlark {

// Lines of a tab's history for a phone: `lines` are the lines numbered from `start` on, as laid
// out in `layout` at `cols` columns; `first` numbers the oldest line the tab still keeps, and
// `top` the first row of its screen, so the page knows what it may still ask for.
struct TerminalHistoryPayload {
    qint64 layout = 0;
    qint64 cols = 0;
    qint64 first = 0;
    qint64 top = 0;
    qint64 start = 0;
    QList<ScreenLine> lines;

    QByteArray encode() const;
    static std::optional<TerminalHistoryPayload> decode(QByteArrayView json);

    friend bool operator==(const TerminalHistoryPayload &, const TerminalHistoryPayload &) = default;
};

} // namespace wendlark
