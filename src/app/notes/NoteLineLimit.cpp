/*
 * Counts lines by line feeds, and lets an edit stand when it ends within the limit or adds no
 * line.
 */
#include "NoteLineLimit.h"

namespace wendlark::NoteLineLimit {

int lineCount(const QString &text)
{
    return int(text.count(QLatin1Char('\n'))) + 1;
}

bool acceptsLineCounts(int oldLines, int newLines, int limit)
{
    // With a limit of 100 and 120 old lines, 119 new lines pass and 121 fail.
    return newLines <= limit || newLines <= oldLines;
}

bool accepts(const QString &oldText, const QString &newText, int limit)
{
    return acceptsLineCounts(lineCount(oldText), lineCount(newText), limit);
}

QString limited(const QString &oldText, const QString &newText, int limit)
{
    return accepts(oldText, newText, limit) ? newText : oldText;
}

} // namespace wendlark::NoteLineLimit
