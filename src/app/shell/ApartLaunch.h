#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace wendlark {

// The application started for a request of the command line when none was running: apart from the
// start that asked, which answers its caller and ends. Its input is /dev/null, its output and
// errors go to a log (or /dev/null), and it runs in a session of its own, so it never holds a
// script's pipe (`tabs=$(wendlark --list-tabs)` returns) and the end of the caller's terminal
// does not end it.
class ApartLaunch {
public:
    // Set in the environment of the application started apart, which takes it out of its own at
    // once: it stands in for an instance that was missing, so when one runs after all it leaves
    // the request to that one and shows nothing.
    static constexpr const char *markerVariable = "WENDLARK_STARTED_FOR_REQUEST";

    ApartLaunch() = default;
    ApartLaunch(const ApartLaunch &) = delete;
    ApartLaunch &operator=(const ApartLaunch &) = delete;

    // Starts `program` with `arguments`, its output and errors written to `logPath` (created anew,
    // never through a link, readable by its user alone). False when it could not start: why is in
    // error().
    bool start(const QString &program, const QStringList &arguments, const QString &logPath);
    // Whether the one started has ended already; it is reaped then.
    bool hasEnded();
    QString error() const { return m_error; }
    QString logPath() const { return m_logPath; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    QString m_error;
    QString m_logPath;
};

} // namespace wendlark
