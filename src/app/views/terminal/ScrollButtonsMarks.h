#pragma once

#include <QtGlobal>

namespace wendlark {

// The scroll buttons' two marks, kept from one report of the terminal to the next: whether the
// reader is scrolled back, and whether output arrived since the reader scrolled back.
struct ScrollButtonsMarks {
    enum class Change { none, scrolledUp, unread };

    bool isScrolledUp = false;
    bool hasUnreadContent = false;
    qint64 scrolledUpOutputBaseline = 0;

    // The terminal as it stands after a report; says which mark changed, so the caller can
    // animate it. The baseline is taken only when the reader first scrolls back, so output that
    // came while the reader was at the bottom never counts as unread.
    Change follow(bool canScroll, double scrollPosition, qint64 outputCount);
};

} // namespace wendlark
