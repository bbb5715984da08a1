#pragma once

#include <QString>

namespace wendlark {

// Hands `text` to the desktop's default browser when it is a well-formed http or https address
// with a host; anything else (a local file, a script, a malformed address) is dropped without a
// word. Returns whether it was handed on.
bool openInBrowser(const QString &text);

} // namespace wendlark
