#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace wendlark {

// One note of the notes list, stored under "Wendlark.NotesList" as a JSON array.
struct Note {
    QUuid id;
    QString title;
    QString content;
    QDateTime updatedAt;

    // Empty when the value is not an array of complete notes.
    static std::optional<QList<Note>> decodeList(const QByteArray &json);
    static QByteArray encodeList(const QList<Note> &notes);

    friend bool operator==(const Note &, const Note &) = default;
};

enum class NotesViewMode { grid, list };

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::Note)
