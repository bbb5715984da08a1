/*
 * Updates the scroll buttons' two marks from one terminal report and says which of them changed,
 * so the caller animates only that one.
 */
#include "views/terminal/ScrollButtonsMarks.h"

namespace wendlark {

ScrollButtonsMarks::Change ScrollButtonsMarks::follow(bool canScroll, double scrollPosition,
                                                      qint64 outputCount)
{
    // Only a position below 1.0 on a terminal that can scroll counts as scrolled back; a terminal
    // with no scrollback never does.
    const bool scrolledUp = canScroll && scrollPosition < 1.0;
    if (scrolledUp != isScrolledUp) {
        isScrolledUp = scrolledUp;
        if (scrolledUp)
            scrolledUpOutputBaseline = outputCount;
        // Any change of the scrolled-back mark clears unread. Example: baseline 40 and output
        // reaching 45 on a later report sets unread once.
        hasUnreadContent = false;
        return Change::scrolledUp;
    }
    if (isScrolledUp && !hasUnreadContent && outputCount > scrolledUpOutputBaseline) {
        hasUnreadContent = true;
        return Change::unread;
    }
    return Change::none;
}

} // namespace wendlark
