#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace wendlark {

// The shared draft of the notes editors while its title is blank, so the autosave has not put
// it into the list: kept under "Wendlark.NotesDraft" so that text survives a quit.
struct NoteDraft {
    QString title;
    QString content;
    std::optional<QUuid> editingNoteID;

    // Whether the draft holds text that only this record keeps: a titled draft is already in
    // the list, and an empty one holds nothing.
    bool needsKeeping() const;

    // A compact JSON object {"title","content"[,"editingNoteID"]}; nothing when the value is
    // not such an object (other members are ignored).
    static std::optional<NoteDraft> decode(const QByteArray &json);
    QByteArray encode() const;

    friend bool operator==(const NoteDraft &, const NoteDraft &) = default;
};

} // namespace wendlark
