/*
 * Reads /proc to tell the daemon tests which processes belong to a terminal session, how much they
 * have written, what their terminal's foreground group is and whether they have ended. Each query
 * parses /proc/<pid>/stat through statFields, and the two waiting functions poll it every 20 ms
 * until their condition holds or their deadline passes.
 */
#include "Processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace wendlark::test {

namespace {

// The fields after the command name: state, parent, process group, session, ...
QList<QByteArray> statFields(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that has ended and been reaped has no stat file, so callers get an empty list and
    // treat it as gone.
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself hold spaces or ')', so the split starts
    // after the last ')'; index 0 is then the state letter, 3 the session id and 5 the terminal's
    // foreground group.
    return text.mid(text.lastIndexOf(')') + 1).trimmed().split(' ');
}

} // namespace

QList<pid_t> sessionMembers(pid_t sid)
{
    QList<pid_t> members;
    // Entries whose names are not numbers, such as '.' and '..', fail toInt and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // Zombies ('Z') are left out: they no longer run and only wait to be reaped.
        if (fields.size() > 3 && fields[0] != "Z" && fields[3].toInt() == sid)
            members.append(pid);
    }
    return members;
}

qint64 bytesWrittenBySession(pid_t sid)
{
    qint64 written = 0;
    for (const pid_t pid : sessionMembers(sid)) {
        QFile io(QStringLiteral("/proc/%1/io").arg(pid));
        if (!io.open(QIODevice::ReadOnly))
            continue; // it has just ended
        for (const QByteArray &line : io.readAll().split('\n')) {
            // wchar counts every byte passed to write calls, so it grows as a shell writes to its
            // terminal; the sum can fall when a member ends between two calls.
            if (line.startsWith("wchar:"))
                written += line.mid(6).trimmed().toLongLong();
        }
    }
    return written;
}

pid_t foregroundGroup(pid_t pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 5 ? fields[5].toInt() : -1;
}

bool processGone(pid_t pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QList<QByteArray> fields = statFields(pid);
        // Either case counts as gone: there is no stat at all, or the process is a zombie waiting
        // for its parent's wait.
        if (fields.isEmpty() || fields[0] == "Z")
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

QList<pid_t> membersLeftAfter(pid_t sid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QList<pid_t> left = sessionMembers(sid);
    // An empty session returns at once without sleeping; otherwise the session is scanned again
    // every 20 ms, and the last scan is what is returned.
    while (!left.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        left = sessionMembers(sid);
    }
    return left;
}

} // namespace wendlark::test
