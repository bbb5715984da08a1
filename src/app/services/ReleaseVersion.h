#pragma once

#include <QStringView>

// Orders version texts the way people read them: runs of digits compare by their numeric value
// (1.10.0 is after 1.9.0, and 007 equals 7), every other character by its code, and a text that
// is a prefix of another orders before it (1.2 is before 1.2.0).
namespace wendlark::ReleaseVersion {

// Negative when `a` orders before `b`, zero when they order the same, positive after.
int compare(QStringView a, QStringView b);

} // namespace wendlark::ReleaseVersion
