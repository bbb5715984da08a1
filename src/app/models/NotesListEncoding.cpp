/*
 * Caches each note's id and encoded bytes; a valid single-note save only moves and re-encodes that
 * entry, anything else rebuilds the cache, and the parts are then joined into one JSON array.
 */
#include "models/NotesListEncoding.h"

namespace wendlark {

QByteArray NotesListEncoding::encode(const QList<Note> &notes, const std::optional<NoteSaved> &saved)
{
    // Trusted only where it matches what was encoded last: the note stood there, and stands
    // where it says now.
    const bool follows = saved && notes.size() == m_ids.size() && saved->from >= 0
                      && saved->from < m_ids.size() && saved->to >= 0 && saved->to < notes.size()
                      && m_ids.at(saved->from) == saved->id && notes.at(saved->to).id == saved->id;
    if (follows) {
        // Moving both caches the same way the list moved keeps ids and parts in step with `notes`.
        m_ids.move(saved->from, saved->to);
        m_parts.move(saved->from, saved->to);
        m_parts[saved->to] = Note::encode(notes.at(saved->to));
    } else {
        m_ids.clear();
        m_parts.clear();
        m_ids.reserve(notes.size());
        m_parts.reserve(notes.size());
        for (const Note &note : notes) {
            m_ids << note.id;
            m_parts << Note::encode(note);
        }
    }

    // One spare byte: parts of 10 and 20 bytes reserve 34 for a 33-byte array, as the last part
    // gets no comma.
    qsizetype size = 2;
    for (const QByteArray &part : std::as_const(m_parts))
        size += part.size() + 1;
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (const QByteArray &part : std::as_const(m_parts)) {
        if (out.size() > 1)
            out += ',';
        out += part;
    }
    out += ']';
    return out;
}

} // namespace wendlark
