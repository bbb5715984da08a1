/*
 * Strips tabs and Unicode space separators from both string ends, scanning inward.
 */
#include "base/SpaceTrim.h"

namespace wendlark::SpaceTrim {

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    // Bounded by begin, so an all-space string ends up empty.
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace wendlark::SpaceTrim
