#pragma once

#include "models/Note.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

namespace wendlark {

// Note::encodeList's bytes, put together from each note's bytes as last encoded: typing into one
// note encodes that note again and copies the others, however many the list holds.
class NotesListEncoding {
public:
    QByteArray encode(const QList<Note> &notes);

private:
    struct Encoded {
        Note note;
        QByteArray bytes;
    };
    QHash<QUuid, Encoded> m_byId;
};

} // namespace wendlark
