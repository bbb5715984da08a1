#pragma once

#include "base/ShortcutTable.h"

#include <QString>

// Which chords the hot key recorder refuses, and why, in the user's words: a chord needs Control,
// Alt or Super, and it must not take a row of the shortcuts list from the panel.
namespace wendlark::HotKeyRefusal {

// Why `press` (as Qt reports a key-down in the recorder) cannot be the hot key; empty when it can.
QString reason(const ShortcutTable::KeyPress &press);

} // namespace wendlark::HotKeyRefusal
