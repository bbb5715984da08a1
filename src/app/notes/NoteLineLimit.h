#pragma once

#include <QString>

// The note's line cap as a rule over texts. A line is a piece between line feeds, so an empty text
// is one line and a text ending in a line feed has an empty last line.
//
// The cap only stops growth: a text that is already longer (kept from an older version, or set
// from outside) is never cut, and edits inside it stay possible as long as they add no line.
namespace wendlark::NoteLineLimit {

int lineCount(const QString &text);

// Whether an edit may take a text of `oldLines` lines to one of `newLines` lines.
bool acceptsLineCounts(int oldLines, int newLines, int limit);

// Whether the edit from `oldText` to `newText` may stand.
bool accepts(const QString &oldText, const QString &newText, int limit);

// The text to keep after the edit from `oldText` to `newText`: the new one when it may stand,
// else the old one, whole.
QString limited(const QString &oldText, const QString &newText, int limit);

} // namespace wendlark::NoteLineLimit
