#pragma once

#include <QString>

// How a name the user typed is cleaned: tabs and every Unicode space (the no-break, ideographic,
// thin and other space separators as well as the plain space) come off both ends; line breaks and
// everything inside stay. One rule for every field that trims, so a name of no-break spaces is
// empty everywhere.
namespace wendlark::SpaceTrim {

bool isTrimmed(QChar c);
QString trimmed(const QString &text);

} // namespace wendlark::SpaceTrim
