#include "Note.h"

#include "JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace wendlark {

namespace {

// Stored dates are seconds since 2001-01-01 00:00:00 UTC.
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

} // namespace

std::optional<QList<Note>> Note::decodeList(const QByteArray &jsonText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Note> notes;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        std::optional<QString> id, title, content;
        std::optional<double> updatedAt;
        if (!json::optionalString(object, "id", id) || !json::optionalString(object, "title", title)
            || !json::optionalString(object, "content", content)
            || !json::optionalNumber(object, "updatedAt", updatedAt))
            return std::nullopt;
        if (!id || !title || !content || !updatedAt)
            return std::nullopt;
        const QUuid uuid(*id);
        if (uuid.isNull())
            return std::nullopt;
        notes.append({uuid, *title, *content, referenceDate.addMSecs(qint64(*updatedAt * 1000))});
    }
    return notes;
}

QByteArray Note::encodeList(const QList<Note> &notes)
{
    QJsonArray array;
    for (const Note &note : notes) {
        array.append(QJsonObject{
            {QStringLiteral("id"), note.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("title"), note.title},
            {QStringLiteral("content"), note.content},
            {QStringLiteral("updatedAt"), referenceDate.msecsTo(note.updatedAt) / 1000.0}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace wendlark
