#pragma once

#include "style/LarkTheme.h"

namespace wendlark {

// A colour of the current theme, read afresh on every draw.
using ThemeColor = QColor (LarkTheme::*)() const;

} // namespace wendlark
