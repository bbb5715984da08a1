#include "models/NotesListEncoding.h"

namespace wendlark {

QByteArray NotesListEncoding::encode(const QList<Note> &notes)
{
    // Only the notes of this list are kept: a deleted note's bytes go with it.
    QHash<QUuid, Encoded> byId;
    byId.reserve(notes.size());
    QList<QByteArray> parts;
    parts.reserve(notes.size());
    qsizetype size = 2;
    for (const Note &note : notes) {
        // Reused only for an equal note: an id is no promise of equal text.
        const auto known = m_byId.constFind(note.id);
        const QByteArray bytes = known != m_byId.cend() && known->note == note ? known->bytes
                                                                               : Note::encode(note);
        byId.insert(note.id, Encoded{note, bytes});
        parts << bytes;
        size += bytes.size() + 1;
    }
    m_byId = std::move(byId);
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (const QByteArray &part : parts) {
        if (out.size() > 1)
            out += ',';
        out += part;
    }
    out += ']';
    return out;
}

} // namespace wendlark
