#pragma once

#include <QString>

namespace wendlark {

// One session as the daemon lists it. `created` is the daemon's own text (ISO 8601 UTC);
// the app passes it through without interpreting it. `directory` is the shell's (or its
// foreground program's) working directory as the system reports it; empty when not known.
struct DaemonSessionInfo {
    QString id;
    QString created;
    QString title;
    bool alive = false;
    QString directory;
    // The program in the terminal's foreground, as the daemon last saw it: the name it was started
    // by (argv[0] without its folder, not the kernel's 15-byte short name); empty while the
    // shell itself is in the foreground, or when unknown.
    QString program;
    // The foreground process group's leader, or the shell's pid while the shell is in the
    // foreground; 0 when not known.
    qint64 pid = 0;
    // False while the terminal reads a secret: a line read without echo (sudo, passwd, read -s).
    // A program that reads keys one by one and draws them itself (a line editor, vim) counts as
    // echoing, though it switched the terminal's own echo off.
    bool echo = true;
    // Whether the terminal hands over whole lines (canonical mode): the shell's own `read` does,
    // its line editor at the prompt (readline, zle, fish) takes keys one by one. True when an
    // older daemon does not say.
    bool canonical = true;

    friend bool operator==(const DaemonSessionInfo &, const DaemonSessionInfo &) = default;
};

} // namespace wendlark
