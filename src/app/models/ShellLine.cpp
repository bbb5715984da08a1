/*
 * Turns a shell's reported directory into a local path, and a path back into a cd line typed into
 * a shell. shellQuoted refuses control characters and single-quotes everything else.
 * restoreRefusal explains why a tab will not send that line.
 */
#include "models/ShellLine.h"

#include "base/FileAddress.h"

#include <QFileInfo>

namespace wendlark::ShellLine {

QString normalizeDirectory(const QString &text)
{
    if (!FileAddress::isFileAddress(text))
        return text;
    // A file address for another host has no local path here, so it gives an empty string.
    return FileAddress::localPath(text, FileAddress::machineHostName()).value_or(QString());
}

std::optional<QString> shellQuoted(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    // Single-quoted, so the shell reads one argument and runs nothing else.
    QString quoted = text;
    // Inside single quotes nothing is special except the quote itself, so each one closes the
    // quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

QByteArray directoryChangeLine(const QString &directory)
{
    const std::optional<QString> quoted = shellQuoted(directory);
    // The "--" keeps a directory name that begins with "-" from being read as an option of cd.
    return quoted ? QStringLiteral("cd -- %1\n").arg(*quoted).toUtf8() : QByteArray();
}

QString restoreRefusal(const QString &directory)
{
    const QString home = QStringLiteral("the shell starts in the home folder.");
    // An empty line means the name held a control character. Those characters are shown as "?" so
    // the message itself prints nothing harmful.
    if (directoryChangeLine(directory).isEmpty()) {
        QString shown = directory;
        for (QChar &c : shown) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('?');
        }
        return QStringLiteral("\"%1\" has control characters in its name: %2").arg(shown, home);
    }
    const QFileInfo info(directory);
    if (!info.exists())
        return QStringLiteral("\"%1\" no longer exists: %2").arg(directory, home);
    if (!info.isDir())
        return QStringLiteral("\"%1\" is no longer a folder: %2").arg(directory, home);
    return {};
}

} // namespace wendlark::ShellLine
