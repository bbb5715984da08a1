#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <sys/resource.h>

namespace wendlark {

// What a new session runs, worked out in the daemon before it forks: the shell, its argv[0], the
// exact environment and where it starts. The child only walks these lists.
struct ShellCommand {
    QByteArray path;
    QByteArray argv0; // the shell's base name: interactive, not a login shell
    QList<QByteArray> environment; // "KEY=value" entries
    QList<QByteArray> directories; // tried in order; the first that works is the start folder
    bool utf8 = false; // the environment asks for a UTF-8 locale
    std::optional<rlim_t> descriptorLimit; // the shell's soft descriptor limit, when not the daemon's

    // `SHELL` of the environment, else the account's shell, else /bin/sh; only absolute paths
    // that can be executed count. Entries whose key is empty or holds '=' or NUL, or whose value
    // holds NUL, are left out: they cannot be passed to a program.
    static ShellCommand fromEnvironment(const QMap<QString, QString> &env);
};

} // namespace wendlark
