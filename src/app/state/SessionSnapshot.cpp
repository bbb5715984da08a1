/*
 * Turns the stored tab list into one compact JSON array and back. encodeList writes a field only
 * when it differs from what decodeList assumes when that field is absent: flags only when true,
 * questionUnseen only when a question went unseen, and no id, directory, daemon session or size
 * when there is none. decodeList is strict only on the structure and on title and directory, where
 * any failure rejects the whole list. Every later key is read leniently, so a bad value falls back
 * to its default for that one tab.
 */
#include "state/SessionSnapshot.h"

#include "protocol/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace wendlark {

namespace {

const QString idKey = QStringLiteral("id");
const QString titleKey = QStringLiteral("title");
const QString directoryKey = QStringLiteral("directory");
const QString daemonSessionIDKey = QStringLiteral("daemonSessionID");
const QString customTitleKey = QStringLiteral("isCustomTitle");
const QString activeKey = QStringLiteral("isActive");
const QString columnsKey = QStringLiteral("columns");
const QString rowsKey = QStringLiteral("rows");
const QString questionUnseenKey = QStringLiteral("questionUnseen");
// Beyond any screen: a stored size past it is not a size a tab ever had.
constexpr int maxStoredCells = 10000;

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

// The 36-character test matches what encodeList writes: an uppercase id without braces.
std::optional<QUuid> lenientId(const QJsonObject &object)
{
    const std::optional<QString> text = lenientString(object, idKey);
    // Only the bare canonical form the tab wrote: QUuid alone also takes braces and trailing text.
    if (!text || text->size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    return id.isNull() ? std::nullopt : std::optional(id);
}

// A size is kept only if both numbers are whole and within 1..maxStoredCells. For example, 80 by
// 24 is kept, while 80.5, 0 or 20000 drops the size for that tab alone. The range is checked
// before the int casts, so a cast only sees a value that fits.
std::optional<TerminalGridSize> lenientGridSize(const QJsonObject &object)
{
    const QJsonValue columns = object.value(columnsKey);
    const QJsonValue rows = object.value(rowsKey);
    if (!columns.isDouble() || !rows.isDouble())
        return std::nullopt;
    const double c = columns.toDouble();
    const double r = rows.toDouble();
    if (!(c >= 1 && c <= maxStoredCells && r >= 1 && r <= maxStoredCells) || c != int(c) || r != int(r))
        return std::nullopt;
    return TerminalGridSize{int(c), int(r)};
}

} // namespace

// Entries come out in list order, which is the tab order decodeList gives back.
QByteArray SessionSnapshot::encodeList(const QList<SessionSnapshot> &snapshots)
{
    QJsonArray array;
    for (const SessionSnapshot &snapshot : snapshots) {
        QJsonObject object{{titleKey, snapshot.title}};
        if (snapshot.id)
            object.insert(idKey, snapshot.id->toString(QUuid::WithoutBraces).toUpper());
        if (snapshot.directory)
            object.insert(directoryKey, *snapshot.directory);
        if (snapshot.daemonSessionID)
            object.insert(daemonSessionIDKey, *snapshot.daemonSessionID);
        // Absent flags decode as false, so only a true one is written.
        if (snapshot.isCustomTitle)
            object.insert(customTitleKey, true);
        if (snapshot.isActive)
            object.insert(activeKey, true);
        if (snapshot.gridSize) {
            object.insert(columnsKey, snapshot.gridSize->columns);
            object.insert(rowsKey, snapshot.gridSize->rows);
        }
        // The flag is inverted, so a missing key (as in earlier files) reads as seen.
        if (!snapshot.questionsSeen)
            object.insert(questionUnseenKey, true);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Any parse error, a non-array document or a single non-object element returns nothing for the
// whole list rather than a partial one.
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
        // The title must be present and a string, and a malformed directory also rejects the whole
        // list.
        if (!json::optionalString(object, "title", title) || !title
            || !json::optionalString(object, "directory", snapshot.directory))
            return std::nullopt;
        snapshot.title = *title;
        snapshot.daemonSessionID = lenientString(object, daemonSessionIDKey);
        snapshot.isCustomTitle = lenientFlag(object, customTitleKey);
        snapshot.isActive = lenientFlag(object, activeKey);
        snapshot.gridSize = lenientGridSize(object);
        snapshot.id = lenientId(object);
        snapshot.questionsSeen = !lenientFlag(object, questionUnseenKey);
        list.append(snapshot);
    }
    return list;
}

} // namespace wendlark
