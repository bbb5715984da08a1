/*
 * Holds a note being typed: its title, its content and, when an existing note is edited, that
 * note's id. The draft is stored as a JSON object through encode and read back through decode.
 * decode refuses the whole draft when the title or content is not a string or the id is malformed.
 * needsKeeping tells whether the draft holds text while its title is still blank.
 */
#include "models/NoteDraft.h"

#include "models/Note.h"
#include "protocol/JsonFields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace wendlark {

bool NoteDraft::needsKeeping() const
{
    // Title "  " with empty content gives true, both empty gives false, and any title with a
    // visible character gives false.
    return title.trimmed().isEmpty() && !(title.isEmpty() && content.isEmpty());
}

std::optional<NoteDraft> NoteDraft::decode(const QByteArray &jsonText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue content = object.value(QLatin1String("content"));
    if (!title.isString() || !content.isString())
        return std::nullopt;
    NoteDraft draft{title.toString(), content.toString(), std::nullopt};
    const QJsonValue id = object.value(QLatin1String("editingNoteID"));
    // An absent or null id means a new note; encode leaves the key out in that case, so the draft
    // reads back the same.
    if (id.isUndefined() || id.isNull())
        return draft;
    if (!id.isString())
        return std::nullopt;
    // A malformed id refuses the whole draft instead of turning it into a new note.
    draft.editingNoteID = Note::parseCanonicalId(id.toString());
    if (!draft.editingNoteID)
        return std::nullopt;
    return draft;
}

QByteArray NoteDraft::encode() const
{
    QByteArray out = "{\"title\":" + json::quoted(title) + ",\"content\":" + json::quoted(content);
    if (editingNoteID)
        out += ",\"editingNoteID\":" + json::quoted(Note::canonicalText(*editingNoteID));
    return out + '}';
}

} // namespace wendlark
