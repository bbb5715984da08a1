#include "protocol/DaemonPaths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace wendlark {

namespace {

constexpr char socketName[] = "/wendlark.sock";
constexpr char logName[] = "/wendlarkd.log";

QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// XDG_RUNTIME_DIR is trusted only when it is what it is meant to be: the user's own folder that
// no one else may enter. Anything else falls back to our own folder.
bool runtimeDirQualifies(const QByteArray &directory, uid_t uid)
{
    if (!directory.startsWith('/') || !DaemonPaths::socketPathFits(directory + socketName))
        return false;
    struct stat info {};
    if (::lstat(directory.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 0777) == 0700;
}

// Why `directory` cannot hold the socket, or nothing. Looked at with lstat: a link that someone
// else placed there would hand them the socket.
QString refusalOf(const QByteArray &directory, uid_t uid)
{
    if (::mkdir(directory.constData(), 0700) == 0) {
        // The umask may have taken bits from the owner; the daemon needs them all.
        ::chmod(directory.constData(), 0700);
    } else if (errno != EEXIST) {
        return QStringLiteral("it cannot be created (%1)").arg(systemError());
    }
    struct stat info {};
    if (::lstat(directory.constData(), &info) != 0)
        return QStringLiteral("it cannot be examined (%1)").arg(systemError());
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != uid)
        return QStringLiteral("it belongs to uid %1").arg(info.st_uid);
    // Group members are other users too.
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("other users may enter it (mode %1)")
            .arg(int(info.st_mode & 07777), 4, 8, QLatin1Char('0'));
    return QString();
}

DaemonPaths inDirectory(const QByteArray &directory)
{
    DaemonPaths paths;
    paths.directory = QFile::decodeName(directory);
    paths.socketPath = QFile::decodeName(directory + socketName);
    paths.logPath = QFile::decodeName(directory + logName);
    return paths;
}

} // namespace

DaemonPaths DaemonPaths::resolve(const QByteArray &runtimeDir, uid_t uid, const QByteArray &fallbackBase)
{
    const QByteArray runtime = withoutTrailingSlashes(runtimeDir);
    if (runtimeDirQualifies(runtime, uid))
        return inDirectory(runtime);

    const QByteArray directory = withoutTrailingSlashes(fallbackBase) + "/wendlark-"
                               + QByteArray::number(uid);
    if (!socketPathFits(directory + socketName)) {
        DaemonPaths refused;
        refused.error = socketPathTooLong(directory + socketName);
        return refused;
    }
    if (const QString reason = refusalOf(directory, uid); !reason.isEmpty()) {
        DaemonPaths refused;
        refused.error = QStringLiteral("Cannot use %1 for the daemon's socket: %2. It must be a "
                                       "folder of uid %3 that no one else may enter (mode 0700).")
                            .arg(QFile::decodeName(directory), reason)
                            .arg(uid);
        return refused;
    }
    return inDirectory(directory);
}

DaemonPaths DaemonPaths::forCurrentUser()
{
    return resolve(qgetenv("XDG_RUNTIME_DIR"), ::geteuid());
}

QString DaemonPaths::socketPathTooLong(QByteArrayView path)
{
    return QStringLiteral("The daemon's socket path %1 is longer than %2 bytes.")
        .arg(QFile::decodeName(path.toByteArray()))
        .arg(maxSocketPathLength);
}

} // namespace wendlark
