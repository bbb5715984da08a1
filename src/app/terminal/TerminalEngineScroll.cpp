// TerminalEngine: the displayed part of the scrollback, reading it, searching it.
#include "terminal/TerminalEngine.h"

#include <algorithm>
#include <cmath>

namespace wendlark {

// A row outside the screen gives an empty string.
QString TerminalEngine::displayedRowText(int row) const
{
    if (row < 0 || row >= rows())
        return {};
    return lineText(displayedLine(row));
}

QString TerminalEngine::lineText(qint64 line) const
{
    // A line no longer kept, or not yet written, gives an empty string.
    const TerminalRow *r = grid().line(line);
    return r ? r->text(columns()) : QString();
}

double TerminalEngine::scrollPosition() const
{
    const int total = grid().scrollbackCount();
    // With no scrollback the view is at the bottom, which also avoids dividing by zero.
    if (total == 0)
        return 1.0;
    // For example, 100 scrollback lines at offset 25 give 0.75. The value is 1.0 at the bottom and
    // 0.0 at the oldest line.
    return double(total - scrollOffset()) / total;
}

void TerminalEngine::setScrollOffset(int offset)
{
    // Only the primary screen scrolls back; the alternate screen ignores this.
    if (m_alternateScreen)
        return;
    offset = std::clamp(offset, 0, m_primary.scrollbackCount());
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    m_primary.markAllDamaged();
    emit scrollPositionChanged(scrollPosition());
    emit contentChanged();
}

void TerminalEngine::clearScrollback()
{
    // Offset 0 is the only valid offset once the history is gone, and the remembered match may
    // point into lost lines.
    const bool moved = m_scrollOffset != 0;
    m_scrollOffset = 0;
    m_window.row = -1;
    m_primary.clearScrollback();
    m_extras.linesDropped();
    m_match.reset();
    if (moved)
        emit scrollPositionChanged(scrollPosition());
    emit contentChanged();
}

void TerminalEngine::scrollToPosition(double position)
{
    const int total = grid().scrollbackCount();
    if (!std::isfinite(position))
        return;
    // This is the inverse of scrollPosition. For example, position 0.75 with 100 lines gives
    // offset 25. NaN and infinity are ignored.
    setScrollOffset(int(std::lround((1.0 - std::clamp(position, 0.0, 1.0)) * total)));
}

void TerminalEngine::scrollLines(int lines)
{
    // A positive count moves toward the newest line, so offset 10 scrolled by 3 becomes 7.
    setScrollOffset(m_scrollOffset - lines);
}

void TerminalEngine::scrollToShow(qint64 line)
{
    const qint64 top = displayedLine(0);
    if (line >= top && line < top + rows())
        return;
    // Line l shows at row l - (screenLine - offset); put it a third of the way down.
    const qint64 wantedTop = line - rows() / 3;
    setScrollOffset(
        int(std::clamp<qint64>(grid().screenLine() - wantedTop, 0, grid().scrollbackCount())));
}

std::optional<TerminalMatch> TerminalEngine::find(const QString &text, bool backward)
{
    std::optional<TerminalMatch> found;
    // The search continues from the previous match while its line still exists. Otherwise it
    // starts at the view's bottom right when going backward, or its top left when going forward.
    if (m_match && grid().line(m_match->line)) {
        found = TerminalSearch::find(grid(), text, backward, m_match->line, m_match->column, false);
    } else if (backward) {
        found = TerminalSearch::find(grid(), text, true, displayedLine(rows() - 1), columns() - 1, true);
    } else {
        found = TerminalSearch::find(grid(), text, false, displayedLine(0), 0, true);
    }
    // The stored match is replaced even with no match, so the next search starts again from the
    // view.
    m_match = found;
    if (found)
        scrollToShow(found->line);
    return found;
}

} // namespace wendlark
