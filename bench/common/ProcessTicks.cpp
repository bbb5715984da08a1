/*
 * Reads a process's CPU cost from /proc. cpuTicks parses utime and stime from the process's stat
 * file. ProcessTicks::of adds, for each thread listed under task, its context switches from status
 * and its run time from schedstat. cpuSeconds turns the ticks alone into seconds. Two snapshots
 * from of are subtracted with operator- to give the cost of the span between them, thread by
 * thread.
 */
#include "ProcessTicks.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <optional>
#include <unistd.h>

namespace wendlark {

namespace {

// An empty array when the file cannot be opened; the parsers below then read that as zero or as no
// data.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 statusField(const QByteArray &status, const QByteArray &name)
{
    // The name is matched with its colon, so "voluntary_ctxt_switches" does not match the
    // "nonvoluntary_ctxt_switches:" line. Gives 0 when no line matches.
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toLongLong();
    }
    return 0;
}

// utime + stime from the process's stat file; none when it cannot be read.
std::optional<qint64> cpuTicks(const QString &base)
{
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const QByteArray stat = readAll(base + QStringLiteral("/stat"));
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    // end + 2 skips the ')' and the space after it: for "12 (a b) S 1 ..." fields[0] is "S".
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // Fields 14 and 15 of the file (utime, stime) are the 12th and 13th after the name.
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

QString procFolder(pid_t pid)
{
    return QStringLiteral("/proc/%1").arg(pid);
}

} // namespace

double ProcessTicks::cpuSeconds(pid_t pid)
{
    if (pid <= 0)
        return 0;
    // Divides by the clock ticks per second: 250 ticks at 100 per second give 2.5 s. A pid of 0 or
    // below, or an unreadable stat file, gives 0.
    return double(cpuTicks(procFolder(pid)).value_or(0)) / double(sysconf(_SC_CLK_TCK));
}

ProcessTicks ProcessTicks::of(pid_t pid)
{
    ProcessTicks result;
    const QString base = procFolder(pid);
    const std::optional<qint64> ticks = cpuTicks(base);
    // An unreadable stat file leaves valid false and every count at 0.
    if (!ticks)
        return result;
    result.ticks = *ticks;

    const QStringList threads =
        QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        const QString task = base + QStringLiteral("/task/") + thread;
        const QByteArray status = readAll(task + QStringLiteral("/status"));
        const qint64 switches = statusField(status, "voluntary_ctxt_switches")
                              + statusField(status, "nonvoluntary_ctxt_switches");
        result.switches += switches;
        const QString name = QString::fromUtf8(readAll(task + QStringLiteral("/comm")).trimmed());
        // The key joins tid and command name, e.g. "1234 bash", so two threads with the same name
        // stay apart.
        result.threadSwitches.insert(thread + u' ' + name, switches);
        const QByteArray schedstat = readAll(task + QStringLiteral("/schedstat"));
        // The first schedstat field is the thread's time on the CPU in nanoseconds. A missing file
        // adds 0.
        result.runNs += schedstat.split(' ').value(0).toLongLong();
    }
    result.valid = true;
    return result;
}

ProcessTicks ProcessTicks::operator-(const ProcessTicks &earlier) const
{
    ProcessTicks d;
    d.ticks = ticks - earlier.ticks;
    d.runNs = runNs - earlier.runNs;
    d.switches = switches - earlier.switches;
    d.valid = valid && earlier.valid;
    for (auto it = threadSwitches.begin(); it != threadSwitches.end(); ++it) {
        // A thread absent from earlier counts from 0, so it shows its whole count. Threads whose
        // count did not change are left out.
        const qint64 delta = it.value() - earlier.threadSwitches.value(it.key());
        if (delta != 0)
            d.threadSwitches.insert(it.key(), delta);
    }
    // Threads gone since earlier are listed with 0, under their key plus " (ended)".
    for (auto it = earlier.threadSwitches.begin(); it != earlier.threadSwitches.end(); ++it) {
        if (!threadSwitches.contains(it.key()))
            d.threadSwitches.insert(it.key() + QStringLiteral(" (ended)"), 0);
    }
    return d;
}

} // namespace wendlark
