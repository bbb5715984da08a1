/*
 * Drives one daemon session from a test: type sends input, watch reads the connection's messages
 * into a Transcript until a predicate holds or time runs out, and capture combines the two to type
 * a command and pull one regex group out of its output. createSession and shellPid build on
 * capture, and a session counts as created only once its shell has printed its pid.
 */
#include "Transcript.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace wendlark::test {

bool watch(DaemonConnection &connection, const QString &id, Transcript &t, int timeoutMs,
           const std::function<bool(const Transcript &)> &done)
{
    QDeadlineTimer deadline(timeoutMs);
    // done is checked before every read, so a Transcript that already satisfies it returns true
    // without reading; with no predicate, only the timeout below ends the loop.
    while (!done || !done(t)) {
        // Each read waits for whatever is left of the overall deadline, never less than 0.
        const auto message = connection.next(int(std::max<qint64>(deadline.remainingTime(), 0)));
        // No message before the deadline: a failure when waiting for done, but success when only
        // listening.
        if (!message)
            return !done;
        if (message->type == QLatin1String("session_output") && message->data) {
            if (message->id != id) {
                t.otherOutput.append(*message->data);
                continue;
            }
            t.output.append(*message->data);
            // Once set, this stays set: any output for this id after a recorded close marks the
            // transcript.
            t.outputAfterClose = t.outputAfterClose || !t.closes.isEmpty();
        } else if (message->type == QLatin1String("session_closed") && message->id == id) {
            t.closes.append(message->exitCode);
        }
    }
    return true;
}

bool type(DaemonConnection &connection, const QString &id, const QByteArray &text)
{
    return connection.send(ClientMessage::input(id, text));
}

QString capture(DaemonConnection &connection, const QString &id, const QByteArray &command,
                const QString &pattern)
{
    if (!type(connection, id, command + '\n'))
        return {};
    const QRegularExpression re(pattern);
    Transcript t;
    QRegularExpressionMatch match;
    watch(connection, id, t, kWait, [&](const Transcript &seen) {
        // The whole output seen so far is matched again on each message, so a marker split across
        // two messages still matches.
        match = re.match(QString::fromUtf8(seen.output));
        return match.hasMatch();
    });
    // Empty when typing failed or the pattern did not appear within kWait.
    return match.hasMatch() ? match.captured(1) : QString();
}

QMap<QString, QString> shellEnvironment(const QString &home)
{
    return {{QStringLiteral("SHELL"), QStringLiteral("/bin/sh")},
            {QStringLiteral("HOME"), home},
            {QStringLiteral("PATH"), qEnvironmentVariable("PATH")},
            {QStringLiteral("TERM"), QStringLiteral("xterm-256color")}};
}

bool createSession(DaemonConnection &connection, const QString &socketPath, const QString &id,
                   const QString &home)
{
    // A connection that is already open is reused, so several sessions can be created over it.
    if (connection.fd() < 0 && !connection.connect(socketPath))
        return false;
    return connection.send(ClientMessage::createSession(id, shellEnvironment(home)))
        && shellPid(connection, id) > 0;
}

pid_t shellPid(DaemonConnection &connection, const QString &id)
{
    // The echoed command line holds $((6*7)) rather than 42, so only the shell's answer matches;
    // no answer gives an empty capture, which toInt turns into 0.
    return capture(connection, id, "echo pid:$$:$((6*7))", QStringLiteral("pid:(\\d+):42")).toInt();
}

} // namespace wendlark::test
