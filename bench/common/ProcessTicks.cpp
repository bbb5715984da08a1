#include "ProcessTicks.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

ProcessTicks ProcessTicks::of(pid_t pid)
{
    ProcessTicks result;
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const QByteArray stat = readAll(base + QStringLiteral("/stat"));
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return result;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // Fields 14 and 15 of the file (utime, stime) are the 12th and 13th after the name.
    if (fields.size() < 13)
        return result;
    result.ticks = fields[11].toLongLong() + fields[12].toLongLong();

    const QStringList threads =
        QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        const QString task = base + QStringLiteral("/task/") + thread;
        const QByteArray status = readAll(task + QStringLiteral("/status"));
        const qint64 switches = statusField(status, "voluntary_ctxt_switches")
                              + statusField(status, "nonvoluntary_ctxt_switches");
        result.switches += switches;
        const QString name = QString::fromUtf8(readAll(task + QStringLiteral("/comm")).trimmed());
        result.threadSwitches.insert(thread + u' ' + name, switches);
        const QByteArray schedstat = readAll(task + QStringLiteral("/schedstat"));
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
        const qint64 delta = it.value() - earlier.threadSwitches.value(it.key());
        if (delta != 0)
            d.threadSwitches.insert(it.key(), delta);
    }
    for (auto it = earlier.threadSwitches.begin(); it != earlier.threadSwitches.end(); ++it) {
        if (!threadSwitches.contains(it.key()))
            d.threadSwitches.insert(it.key() + QStringLiteral(" (ended)"), 0);
    }
    return d;
}
