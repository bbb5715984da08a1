#pragma once

#include "base/LarkStateTypes.h"
#include "remote/TerminalScreenPayload.h"

#include <QByteArrayView>

#include <memory>

namespace wendlark {

class TerminalEngine;

// A screen mirror of one session, kept at its tab's size: a headless terminal fed the session's
// output, read as styled snapshots. It never draws, never takes input and never answers the
// shell: the replies its terminal makes to queries have nowhere to go, so the shell hears only
// its tab.
class SessionViewport {
public:
    // Lines that scroll off the top are kept up to this count; snapshots never read them.
    static constexpr int kScrollbackLines = 100;

    SessionViewport(int cols, int rows);
    ~SessionViewport();
    SessionViewport(const SessionViewport &) = delete;
    SessionViewport &operator=(const SessionViewport &) = delete;

    void feed(QByteArrayView bytes);
    void resize(int cols, int rows);
    int cols() const;
    int rows() const;
    // The live screen (normal or alternate, whichever the output selected), one line per row, in
    // the colours the tab draws in that appearance.
    TerminalScreenPayload snapshot(Appearance appearance = Appearance::dark) const;
    // The same of any terminal: its live screen, however far its view is scrolled back.
    static TerminalScreenPayload snapshotOf(const TerminalEngine &terminal,
                                            Appearance appearance = Appearance::dark);

private:

    std::unique_ptr<TerminalEngine> m_terminal;
};

} // namespace wendlark
