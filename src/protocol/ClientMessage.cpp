/*
 * Builds, encodes and decodes requests. Each factory fills only the fields its type uses. encode
 * writes each present optional as a JSON key, with data as Base64 text, and appends a LF. decode
 * reads the same keys through the JsonFields helpers and rejects the whole line when any field is
 * malformed.
 */
#include "protocol/ClientMessage.h"

#include "protocol/JsonFields.h"
#include "protocol/Protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wendlark {

ClientMessage ClientMessage::createSession(const QString &id, const QMap<QString, QString> &env)
{
    // Aggregate order is type, id, env, cols, rows, data; {} leaves an optional empty.
    return {QString(protocol::type::createSession), id, env, {}, {}, {}};
}

ClientMessage ClientMessage::resize(const QString &id, qint64 cols, qint64 rows)
{
    return {QString(protocol::type::resizeSession), id, {}, cols, rows, {}};
}

ClientMessage ClientMessage::input(const QString &id, const QByteArray &bytes)
{
    return {QString(protocol::type::sessionInput), id, {}, {}, {}, bytes};
}

ClientMessage ClientMessage::close(const QString &id)
{
    return {QString(protocol::type::closeSession), id, {}, {}, {}, {}};
}

ClientMessage ClientMessage::listSessions()
{
    return {QString(protocol::type::listSessions), {}, {}, {}, {}, {}};
}

QByteArray ClientMessage::encode() const
{
    QJsonObject object;
    // type is always written, even when empty.
    object.insert(QStringLiteral("type"), type);
    if (id)
        object.insert(QStringLiteral("id"), *id);
    // A present but empty env still writes "env":{}, which decode reads back as an empty map, not
    // as absent.
    if (env) {
        QJsonObject e;
        for (auto it = env->cbegin(); it != env->cend(); ++it)
            e.insert(it.key(), it.value());
        object.insert(QStringLiteral("env"), e);
    }
    if (cols)
        object.insert(QStringLiteral("cols"), *cols);
    if (rows)
        object.insert(QStringLiteral("rows"), *rows);
    if (data) {
        // Base64 output is ASCII, so reading it as Latin-1 keeps every byte as one character.
        QByteArray b64;
        json::appendBase64(b64, *data);
        object.insert(QStringLiteral("data"), QString::fromLatin1(b64));
    }
    // Compact JSON holds no newline of its own, so the appended LF is the only one and marks where
    // the line ends.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

std::optional<ClientMessage> ClientMessage::decode(QByteArrayView line)
{
    QJsonObject object;
    if (!json::parseObject(line, object))
        return std::nullopt;
    ClientMessage message;
    std::optional<QString> type;
    // type is the one required field: a line without it is rejected.
    if (!json::optionalString(object, "type", type) || !type)
        return std::nullopt;
    message.type = *type;
    // Evaluation stops at the first helper that fails, and that failure rejects the whole line.
    if (!json::optionalString(object, "id", message.id)
        || !json::optionalInteger(object, "cols", message.cols)
        || !json::optionalInteger(object, "rows", message.rows)
        || !json::optionalBase64(object, "data", message.data))
        return std::nullopt;
    const QJsonValue env = object.value(QStringLiteral("env"));
    // A missing or JSON-null env leaves the field absent. Anything else that is not an object, or
    // any value that is not a string, rejects the line: {"A":1} fails.
    if (!env.isUndefined() && !env.isNull()) {
        if (!env.isObject())
            return std::nullopt;
        QMap<QString, QString> map;
        const QJsonObject e = env.toObject();
        for (auto it = e.constBegin(); it != e.constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            // QMap keeps its keys sorted, so the map's order does not follow the order of the JSON
            // text.
            map.insert(it.key(), it.value().toString());
        }
        message.env = std::move(map);
    }
    return message;
}

} // namespace wendlark
