#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

struct termios;

namespace wendlark {

// Reads, from the system, what is in the foreground of one shell's terminal: which program,
// whether the terminal echoes what is typed, and whether it hands over whole lines. What a client
// is told (DaemonSessionInfo).
class ForegroundReader {
public:
    struct Facts {
        pid_t pid = 0;
        QString program; // empty: the shell itself
        bool echo = true;
        bool canonical = true;

        friend bool operator==(const Facts &, const Facts &) = default;
    };

    // `shellPath`: the executable the shell is started from, identified before it starts, so
    // that a shell which replaced itself with another program (exec) counts as busy.
    explicit ForegroundReader(const QByteArray &shellPath);

    // `master`: the terminal's pty master; `shell`: the shell's pid.
    Facts read(int master, pid_t shell);

    // The name a program was started by: argv[0] of a /proc/<pid>/cmdline text without its
    // folder, else the kernel's short name (`comm`, which keeps only 15 bytes of it).
    static QString programName(QByteArrayView commandLine, QByteArrayView comm);
    // The name `pid` was started by; empty when it is gone or a zombie (whose command line is
    // gone, and whose short name may be one its group no longer runs).
    static QString nameOf(pid_t pid);
    // Whether what is typed shows: a line read with echo off is a secret being read, while a
    // program that takes keys one by one (not canonical) draws them itself.
    static bool echoes(const termios &mode);

private:
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;

        friend bool operator==(const FileId &, const FileId &) = default;
    };
    static FileId idOf(const char *path);
    // The program of the group whose leader is gone (`a | b` once `a` exited): any member's.
    QString programOfGroup(pid_t group, pid_t session);
    bool runsShell(pid_t shell) const;

    FileId m_shell;
    // The last group searched for its members, so a group without its leader is searched once,
    // not at each look.
    pid_t m_searchedGroup = 0;
    QString m_searchedProgram;
};

} // namespace wendlark
