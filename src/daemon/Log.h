#pragma once

#include <QByteArrayView>

namespace wendlark::log {

// One line on stderr (the launcher points it at the daemon's log file), stamped with UTC time
// and written with a single write so lines never mix. Callers never pass input, output,
// environments or titles.
void line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Client-chosen text (session ids) made safe for one log line: control bytes and quotes become
// '?', and long text is cut.
QByteArray printable(QByteArrayView text);

} // namespace wendlark::log
