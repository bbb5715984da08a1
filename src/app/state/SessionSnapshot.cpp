#include "SessionSnapshot.h"

#include "JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace wendlark {

QByteArray SessionSnapshot::encodeList(const QList<SessionSnapshot> &snapshots)
{
    QJsonArray array;
    for (const SessionSnapshot &snapshot : snapshots) {
        QJsonObject object{{QStringLiteral("title"), snapshot.title}};
        if (snapshot.directory)
            object.insert(QStringLiteral("directory"), *snapshot.directory);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<SessionSnapshot>> SessionSnapshot::decodeList(const QByteArray &jsonText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<SessionSnapshot> list;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        std::optional<QString> title;
        SessionSnapshot snapshot;
        if (!json::optionalString(object, "title", title) || !title
            || !json::optionalString(object, "directory", snapshot.directory))
            return std::nullopt;
        snapshot.title = *title;
        list.append(snapshot);
    }
    return list;
}

} // namespace wendlark
