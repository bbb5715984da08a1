/*
 * Counts lines by line feeds and lets an edit stand when the result fits the cap or has no more
 * lines than before, so an over-long note can still shrink or change.
 */
#include "models/NoteLineLimit.h"

#include <QLocale>

namespace wendlark::NoteLineLimit {

qsizetype lineCount(const QString &text)
{
    return text.count(QLatin1Char('\n')) + 1;
}

bool accepts(const QString &oldText, const QString &newText, qsizetype limit)
{
    const qsizetype lines = lineCount(newText);
    // With limit 1000, a 1,200-line note edited to 1,199 or 1,200 lines passes the second test,
    // while a 1,000-line note that gains a line fails both.
    return lines <= limit || lines <= lineCount(oldText);
}

QString limited(const QString &oldText, const QString &newText, qsizetype limit)
{
    return accepts(oldText, newText, limit) ? newText : oldText;
}

QString refusalText(Refusal refusal, qsizetype limit)
{
    // The product's texts are English, and so is the grouping of the number.
    const QString rule =
        QStringLiteral("a note holds at most %1 lines.").arg(QLocale(QLocale::English).toString(limit));
    switch (refusal) {
    case Refusal::paste: return QStringLiteral("Not pasted: ") + rule;
    case Refusal::lineBreak: return QStringLiteral("No new line: ") + rule;
    case Refusal::other: break;
    }
    return QStringLiteral("Not added: ") + rule;
}

} // namespace wendlark::NoteLineLimit
