#include "models/NoteLineLimit.h"

namespace wendlark::NoteLineLimit {

qsizetype lineCount(const QString &text)
{
    return text.count(QLatin1Char('\n')) + 1;
}

bool accepts(const QString &oldText, const QString &newText, qsizetype limit)
{
    const qsizetype lines = lineCount(newText);
    return lines <= limit || lines <= lineCount(oldText);
}

QString limited(const QString &oldText, const QString &newText, qsizetype limit)
{
    return accepts(oldText, newText, limit) ? newText : oldText;
}

} // namespace wendlark::NoteLineLimit
