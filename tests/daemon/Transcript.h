#pragma once

#include "DaemonProcess.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace wendlark::test {

// Generous: every wait ends as soon as what it waits for arrives.
constexpr int kWait = 10000;

// What the tests' shells get: /bin/sh at home, without the test's own environment.
QMap<QString, QString> shellEnvironment(const QString &home);
// Connects if need be, creates the session and waits until its shell answers.
bool createSession(DaemonConnection &connection, const QString &socketPath, const QString &id,
                   const QString &home);

// What one connection saw of one session.
struct Transcript {
    QByteArray output;
    QList<std::optional<qint64>> closes; // its "session_closed" lines, by exit code
    bool outputAfterClose = false;
    QByteArray otherOutput; // output of every other session
};

// Reads until `done` holds (true) or the time runs out (false). Without `done` it reads for the
// whole time and returns true: for checks that something does not arrive.
bool watch(DaemonConnection &connection, const QString &id, Transcript &t, int timeoutMs,
           const std::function<bool(const Transcript &)> &done = {});
// A `done` for watch(): the session's end has been reported.
inline bool ended(const Transcript &t)
{
    return !t.closes.isEmpty();
}
bool type(DaemonConnection &connection, const QString &id, const QByteArray &text);
// Types `command` and a line feed, then waits for `pattern` in the output: its first group.
// Commands print their markers through arithmetic ($((6*7)) for 42), so the terminal's echo of
// the typed line never matches.
QString capture(DaemonConnection &connection, const QString &id, const QByteArray &command,
                const QString &pattern);
// The pid of the shell (0 when it does not answer): a sign that it is ready for input.
pid_t shellPid(DaemonConnection &connection, const QString &id);

} // namespace wendlark::test
