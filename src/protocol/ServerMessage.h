#pragma once

#include "protocol/DaemonSessionInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace wendlark {

// A message from the daemon to the app: one compact JSON object per line.
struct ServerMessage {
    QString type;
    std::optional<QString> id;
    std::optional<QByteArray> data; // raw bytes; Base64 on the wire
    std::optional<qint64> cols;
    std::optional<qint64> rows;
    std::optional<qint64> exitCode;
    std::optional<QString> message;
    std::optional<QString> directory;
    std::optional<QList<DaemonSessionInfo>> sessions;
    // "session_foreground": what DaemonSessionInfo's fields of the same names say.
    std::optional<qint64> pid;
    std::optional<QString> program;
    std::optional<bool> echo;
    std::optional<bool> canonical;

    static ServerMessage sessionOutput(const QString &id, const QByteArray &bytes);
    static ServerMessage sessionClosed(const QString &id, std::optional<qint64> exitCode);
    static ServerMessage sessionList(const QList<DaemonSessionInfo> &sessions);
    static ServerMessage sessionDirectory(const QString &id, const QString &directory);
    // The session's foreground changed (or a client attached): every field is present, the
    // program empty while the shell itself is in the foreground.
    static ServerMessage sessionForeground(const QString &id, qint64 pid, const QString &program,
                                           bool echo, bool canonical);

    // The whole line, ending in exactly one LF; absent fields are omitted.
    QByteArray encode() const;
    // The hot path of the daemon: appends a "session_output" line for `bytes` to `out`.
    // `quotedId` is the id's JSON text, quotes included (json::quoted).
    static void appendOutputLine(QByteArray &out, QByteArrayView quotedId, QByteArrayView bytes);
    // `line` excludes its LF. Empty when the line is not a valid message (see JsonFields.h);
    // a session list element lacking any of its four required fields (id, created, title, alive)
    // makes the whole line invalid.
    static std::optional<ServerMessage> decode(QByteArrayView line);

    friend bool operator==(const ServerMessage &, const ServerMessage &) = default;
};

} // namespace wendlark
