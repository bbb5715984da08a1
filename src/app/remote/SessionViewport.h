#pragma once

#include "base/LarkStateTypes.h"
#include "remote/TerminalScreenPayload.h"

#include <QList>

namespace wendlark {

class TerminalEngine;

// What a phone is shown of a session: its tab's own terminal, read as styled snapshots of the live
// screen. Reading the tab's terminal, rather than a second one fed the same output, keeps the
// phone's rows the tab's rows through every resize, and the phone's screen what the shell drew.
class SessionViewport {
public:
    SessionViewport() = delete;
    // The live screen (normal or alternate, whichever the output selected), one line per row, in
    // the colours the tab draws in that appearance, however far the tab's view is scrolled back.
    // The snapshot also says which lines of the screen's history are kept (`first`, `top`).
    static TerminalScreenPayload snapshotOf(const TerminalEngine &terminal,
                                            Appearance appearance = Appearance::dark);
    // The lines of the live screen's history numbered from `start` up to `end` (excluded), as
    // many as the tab still keeps, at the screen's width; rows are not part of the history.
    static QList<ScreenLine> historyOf(const TerminalEngine &terminal, qint64 start, qint64 end,
                                       Appearance appearance = Appearance::dark);
};

} // namespace wendlark
