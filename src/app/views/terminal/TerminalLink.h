#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace wendlark {

// A link a program put on its text (OSC 8), as a Ctrl+click may open it. A program's output
// must not make a click start anything: only what a browser or a mail program opens, and a
// local file that is neither a program nor a launcher, so a file address opens only when it
// names this machine and its path, percent-decoded and with symbolic links resolved, is a file
// that no one may execute and whose name (nor the link's) does not end in ".desktop" in any
// letter case. What opens is shown before anyone clicks.
struct TerminalLink {
    // What a Ctrl+click opens (for a file, the file the path resolves to); empty when the link
    // is not opened from a terminal.
    QUrl target;
    // What the pointer shows over the link: its target, or why it is not opened. Plain text.
    QString shown;

    bool opens() const { return !target.isEmpty(); }

    // `localHostName` is this machine's, as a file address may name it.
    static TerminalLink from(const QByteArray &link, const QString &localHostName);
};

} // namespace wendlark
