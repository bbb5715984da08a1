#include "models/AttentionDetector.h"

#include <algorithm>

namespace wendlark::AttentionDetector {

namespace {

QString withoutTrailingBlanks(const QString &row)
{
    qsizetype end = row.size();
    while (end > 0 && (row.at(end - 1) == u' ' || row.at(end - 1) == u'\t'))
        --end;
    return row.first(end);
}

template<std::size_t N>
bool containsAny(const QString &line, const std::array<QStringView, N> &markers)
{
    for (QStringView marker : markers) {
        if (line.contains(marker))
            return true;
    }
    return false;
}

} // namespace

bool isScrolledBack(bool canScroll, double scrollPosition)
{
    return canScroll && scrollPosition < 0.9999;
}

bool detectAttentionPrompt(const QStringList &displayedRows, bool scrolledBack, SessionStatus status,
                           bool acknowledged)
{
    if (scrolledBack && status == SessionStatus::attn && !acknowledged)
        return true;

    const qsizetype first = std::max<qsizetype>(0, displayedRows.size() - rowsExamined);
    // The lowest line that holds any marker decides.
    for (qsizetype i = displayedRows.size() - 1; i >= first; --i) {
        // The markers are all lower case already.
        const QString line = withoutTrailingBlanks(displayedRows.at(i)).toLower();
        if (line == stopLine)
            return false;
        if (containsAny(line, busyMarkers))
            return false;
        if (containsAny(line, promptMarkers))
            return true;
    }
    return false;
}

std::optional<StatusChange> refreshStatus(SessionStatus status, bool hasTyped, bool promptShown)
{
    // A dead tab comes back only by being attached again.
    if (status == SessionStatus::dead)
        return std::nullopt;
    const SessionStatus next = promptShown ? SessionStatus::attn
                             : hasTyped    ? SessionStatus::live
                                           : SessionStatus::idle;
    if (next == status)
        return std::nullopt;
    return StatusChange{next, next == SessionStatus::attn};
}

SessionStatus effectiveStatus(SessionStatus status, bool acknowledged)
{
    return status == SessionStatus::attn && acknowledged ? SessionStatus::live : status;
}

} // namespace wendlark::AttentionDetector
