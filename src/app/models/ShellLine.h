#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a tab types into a shell for itself, and what it makes of what a shell reports: plain
// rules, the same for every tab and for the command line.
namespace wendlark::ShellLine {

// A directory as a shell reported it: a local "file://host/path" address decoded to its path;
// empty for another host's; other text unchanged.
QString normalizeDirectory(const QString &text);
// `text` as one single-quoted shell word; none when it holds control bytes, which no quoting
// makes safe to type into a shell.
std::optional<QString> shellQuoted(const QString &text);
// The line that returns a shell to `directory`, or empty when it cannot be typed safely.
QByteArray directoryChangeLine(const QString &directory);
// What the tab says instead of returning its new shell to `directory`: empty when the shell can
// go there (the folder exists and its name can be typed safely).
QString restoreRefusal(const QString &directory);

} // namespace wendlark::ShellLine
