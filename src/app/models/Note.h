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
    QUuid id = QUuid::createUuid();
    QString title;
    QString content;
    QDateTime updatedAt = QDateTime::currentDateTimeUtc();

    // The whole list, or nothing when any part of the value is not a complete note: a list read
    // in part would be written back without the rest.
    static std::optional<QList<Note>> decodeList(const QByteArray &json);
    // Compact JSON, members in field order, ids as upper-case canonical text and dates as
    // seconds since 2001-01-01 00:00:00 UTC.
    static QByteArray encodeList(const QList<Note> &notes);
    // One element of that array.
    static QByteArray encode(const Note &note);

    // Stored dates are seconds since this moment.
    static QDateTime referenceDate();
    static double secondsSinceReference(const QDateTime &date);
    static QDateTime dateFromReference(double seconds);
    // The canonical 8-4-4-4-12 text in either case; braces and other forms are refused.
    static std::optional<QUuid> parseCanonicalId(const QString &text);
    static QString canonicalText(const QUuid &id);

    // The title a note made from the single text of older versions gets: its first line that
    // holds more than spaces and tabs, untrimmed, cut to 60 user-perceived characters; nothing
    // when the text is blank.
    static std::optional<QString> legacyTitle(const QString &legacyText);
    static constexpr int legacyTitleLength = 60;

    friend bool operator==(const Note &, const Note &) = default;
};

// One note of the list saved again, all else unchanged: where it stood before and where it
// stands now (the same place when it kept it). What a key typed into a note changes.
struct NoteSaved {
    QUuid id;
    qsizetype from = 0;
    qsizetype to = 0;
};

enum class NotesViewMode { grid, list };

QString rawValue(NotesViewMode mode);
// Any text other than "grid", letter case included, is the list.
NotesViewMode notesViewModeFromRaw(const QString &raw);

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::Note)
