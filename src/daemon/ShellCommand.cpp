/*
 * Works out the shell command from a client's environment map plus the account entry for the real
 * uid. Valid entries become "KEY=value" lines, the shell falls through SHELL, then the account
 * shell, then /bin/sh, the start folders are HOME, the account home and finally "/", and the UTF-8
 * flag comes from the first locale variable that is set.
 */
#include "ShellCommand.h"

#include <pwd.h>
#include <unistd.h>

namespace wendlark {

namespace {

bool usableShell(const QByteArray &path)
{
    // A path must be absolute and pass access(X_OK), which checks with the real uid.
    return path.startsWith('/') && ::access(path.constData(), X_OK) == 0;
}

bool validEntry(const QString &key, const QString &value)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('=')) && !key.contains(QChar(0))
        && !value.contains(QChar(0));
}

bool namesUtf8(const QString &locale)
{
    // Either spelling matches in any case, so "en_US.utf8" and "C.UTF-8" both count.
    return locale.contains(QLatin1String("UTF-8"), Qt::CaseInsensitive)
        || locale.contains(QLatin1String("UTF8"), Qt::CaseInsensitive);
}

} // namespace

ShellCommand ShellCommand::fromEnvironment(const QMap<QString, QString> &env)
{
    ShellCommand command;
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        if (validEntry(it.key(), it.value()))
            command.environment.append(it.key().toUtf8() + '=' + it.value().toUtf8());
    }

    // getpwuid may return null; each use below checks account first.
    const passwd *account = ::getpwuid(::getuid());
    const auto fromEnv = [&](const char *key) {
        const QString value = env.value(QLatin1String(key));
        // A value holding NUL comes back empty, as if unset, so it fails usableShell and is
        // skipped as HOME.
        return value.contains(QChar(0)) ? QByteArray() : value.toUtf8();
    };

    command.path = fromEnv("SHELL");
    if (!usableShell(command.path))
        command.path = account && account->pw_shell ? QByteArray(account->pw_shell) : QByteArray();
    if (!usableShell(command.path))
        command.path = QByteArrayLiteral("/bin/sh");
    // The path always contains '/' here. For example, "/usr/bin/zsh" has its last slash at index
    // 8, so argv0 is "zsh".
    command.argv0 = command.path.mid(command.path.lastIndexOf('/') + 1);

    const QByteArray home = fromEnv("HOME");
    // HOME and the account home may be the same folder; both are kept, and "/" is always the last
    // entry.
    if (!home.isEmpty())
        command.directories.append(home);
    if (account && account->pw_dir && *account->pw_dir)
        command.directories.append(QByteArray(account->pw_dir));
    command.directories.append(QByteArrayLiteral("/"));

    // The locale that applies is the first of these that is set.
    for (const char *key : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // The first non-empty variable decides the flag even when it is not UTF-8: LC_ALL=C with
        // LANG=en_US.UTF-8 gives false. When none is set, utf8 stays false.
        const QString value = env.value(QLatin1String(key));
        if (!value.isEmpty()) {
            command.utf8 = namesUtf8(value);
            break;
        }
    }
    return command;
}

} // namespace wendlark
