#pragma once

#include "models/Note.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <optional>

namespace wendlark {

// Note::encodeList's bytes, put together from each note's bytes as last encoded: typing into one
// note encodes that note again and copies the others' bytes, however many the list holds.
class NotesListEncoding {
public:
    // `saved` names the one note that changed since the list last encoded, when that is all
    // that did; without it every note is encoded anew.
    QByteArray encode(const QList<Note> &notes, const std::optional<NoteSaved> &saved = std::nullopt);

private:
    // The notes last encoded, in their order, and each one's bytes.
    QList<QUuid> m_ids;
    QList<QByteArray> m_parts;
};

} // namespace wendlark
