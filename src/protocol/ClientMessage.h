#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace wendlark {

// A request from the app to the daemon: one compact JSON object per line.
struct ClientMessage {
    QString type;
    std::optional<QString> id;
    std::optional<QMap<QString, QString>> env;
    std::optional<qint64> cols;
    std::optional<qint64> rows;
    std::optional<QByteArray> data; // raw bytes; Base64 on the wire

    static ClientMessage createSession(const QString &id, const QMap<QString, QString> &env);
    static ClientMessage resize(const QString &id, qint64 cols, qint64 rows);
    static ClientMessage input(const QString &id, const QByteArray &bytes);
    static ClientMessage close(const QString &id);
    static ClientMessage listSessions();

    // The whole line, ending in exactly one LF; absent fields are omitted.
    QByteArray encode() const;
    // `line` excludes its LF. Empty when the line is not a valid request (see JsonFields.h).
    static std::optional<ClientMessage> decode(QByteArrayView line);

    friend bool operator==(const ClientMessage &, const ClientMessage &) = default;
};

} // namespace wendlark
