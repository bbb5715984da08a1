#pragma once

#include <QtGlobal>

namespace wendlark {

// What the scroll buttons remember between their polls of the terminal: whether the reader was
// scrolled back at the last poll, and whether output arrived since the poll first saw that.
struct ScrollButtonsPoll {
    enum class Change { none, scrolledUp, unread };

    bool isScrolledUp = false;
    bool hasUnreadContent = false;
    qint64 scrolledUpOutputBaseline = 0;

    // One poll of the terminal; says which flag changed, so the caller can animate it. The
    // baseline is taken only when the reader first scrolls back, so output that came while the
    // reader was at the bottom never counts as unread.
    Change poll(bool canScroll, double scrollPosition, qint64 outputCount);
};

} // namespace wendlark
