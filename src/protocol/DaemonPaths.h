#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace wendlark {

// Where one user's daemon listens and logs. The app, its launcher and wendlarkd each work it out
// with the same rule, so they meet without being told. A path shared by every user of a machine
// would let the first user lock the others out and let anyone squat it; so the socket lives in a
// folder that only its user can reach.
struct DaemonPaths {
    // The longest socket path either side accepts: what every platform's socket address holds
    // with its terminating zero.
    static constexpr qsizetype maxSocketPathLength = 103;

    QString directory;
    QString socketPath;
    QString logPath;
    // Empty when the paths can be used, else why not, in words for the user.
    QString error;

    bool isUsable() const { return error.isEmpty(); }

    // `runtimeDir` is the value of XDG_RUNTIME_DIR (empty when unset). It is used when it names a
    // folder of `uid` with mode 0700; otherwise the folder "wendlark-<uid>" under `fallbackBase`
    // ("/tmp" for the product) is, created with mode 0700 when missing and refused unless it is a
    // real folder (not a link) of `uid` that no one else may enter.
    static DaemonPaths resolve(const QByteArray &runtimeDir, uid_t uid,
                               const QByteArray &fallbackBase = QByteArrayLiteral("/tmp"));
    // The rule for this process's own user and environment.
    static DaemonPaths forCurrentUser();

    // Whether a socket path, in the bytes the kernel sees, fits the socket address.
    static bool socketPathFits(QByteArrayView path) { return path.size() <= maxSocketPathLength; }
    // The message for a socket path that does not fit.
    static QString socketPathTooLong(QByteArrayView path);
};

} // namespace wendlark
