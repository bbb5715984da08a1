#pragma once

#include <QString>

namespace wendlark {

// The note editor's line cap only stops growth: it never cuts lines that already exist, so a
// note that is longer than the cap (migrated, or from an older version) stays whole and stays
// editable, while an edit that would add lines beyond the cap is refused whole.
namespace NoteLineLimit {

// The lines of a text split at every line feed; an empty text is one empty line.
qsizetype lineCount(const QString &text);
// Whether the edit from oldText to newText may stand.
bool accepts(const QString &oldText, const QString &newText, qsizetype limit);
// The text to keep after that edit: newText when accepted, else oldText.
QString limited(const QString &oldText, const QString &newText, qsizetype limit);

// How a refused edit came: a paste, a line break typed, or anything else (a drop, an input
// method, an undo step).
enum class Refusal { paste, lineBreak, other };
// What the editor tells the user when it refuses an edit of that kind under `limit`, e.g. "Not
// pasted: a note holds at most 1,000 lines."
QString refusalText(Refusal refusal, qsizetype limit);

} // namespace NoteLineLimit

} // namespace wendlark
