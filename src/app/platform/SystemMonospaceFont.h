#pragma once

#include <QString>

namespace wendlark {

// The family the system uses for "monospace": fontconfig's best match for that name after the
// user's and the system's substitutions, the font a terminal of this desktop would choose. Qt's
// fixed-width font's family when fontconfig matches nothing.
QString systemMonospaceFamily();

} // namespace wendlark
