#include "SessionSnapshot.h"

#include "JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace wendlark {

namespace {

const QString titleKey = QStringLiteral("title");
const QString directoryKey = QStringLiteral("directory");
const QString daemonSessionIDKey = QStringLiteral("daemonSessionID");
const QString customTitleKey = QStringLiteral("isCustomTitle");
const QString activeKey = QStringLiteral("isActive");

// The keys added after the first format only refine a tab: one of the wrong type is ignored
// rather than costing every stored tab.
std::optional<QString> lenientString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool lenientFlag(const QJsonObject &object, const QString &key)
{
    return object.value(key).toBool(false);
}

} // namespace

QByteArray SessionSnapshot::encodeList(const QList<SessionSnapshot> &snapshots)
{
    QJsonArray array;
    for (const SessionSnapshot &snapshot : snapshots) {
        QJsonObject object{{titleKey, snapshot.title}};
        if (snapshot.directory)
            object.insert(directoryKey, *snapshot.directory);
        if (snapshot.daemonSessionID)
            object.insert(daemonSessionIDKey, *snapshot.daemonSessionID);
        if (snapshot.isCustomTitle)
            object.insert(customTitleKey, true);
        if (snapshot.isActive)
            object.insert(activeKey, true);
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
        snapshot.daemonSessionID = lenientString(object, daemonSessionIDKey);
        snapshot.isCustomTitle = lenientFlag(object, customTitleKey);
        snapshot.isActive = lenientFlag(object, activeKey);
        list.append(snapshot);
    }
    return list;
}

} // namespace wendlark
