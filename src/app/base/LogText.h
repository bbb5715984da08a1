#pragma once

#include <QString>
#include <QStringView>

namespace wendlark {

// Text that came from outside (a peer's message, a header, an address), made safe for one log
// line: at most `maxCharacters` characters, then "…", with control characters written as \xNN so
// that a peer can neither forge a second line nor colour the terminal that shows the log.
QString loggableText(QStringView text, qsizetype maxCharacters = 200);

} // namespace wendlark
