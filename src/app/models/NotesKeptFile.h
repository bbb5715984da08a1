#pragma once

#include "models/Note.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendlark {

// Where the notes wait while the settings that hold them cannot be written: beside the settings
// file ("<settings file>.notes"); when its folder refuses that too, in the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state, "wendlark/notes-<id>.ini"); failing that, in a private
// folder of the user's in the temporary folder. <id> comes from the settings file's path, so each
// settings file has kept notes of its own. The files are INI, private like the settings, and hold
// the notes list and the draft under the keys the settings use.
namespace NotesKeptFile {

struct Contents {
    QList<Note> notes;
    // The draft's stored bytes, when there is one.
    std::optional<QByteArray> draft;
};

struct Found {
    Contents contents;
    QDateTime writtenAt;
};

// The places in the order they are tried.
QStringList places(const QString &settingsFile);

// Writes `contents` into the first place that takes them; where, or nothing when none did.
std::optional<QString> write(const QString &settingsFile, const Contents &contents);

// Whatever kept notes there are for `settingsFile`. A kept file that cannot be read is moved
// aside ("<its name>.unreadable") rather than taken or removed.
QList<Found> read(const QString &settingsFile);

// Once the settings hold the notes again.
void removeAll(const QString &settingsFile);

// `stored` with every kept note that it lacks or holds in an older version; the rest as it was.
QList<Note> mergeNewer(const QList<Note> &stored, const QList<Note> &kept);

} // namespace NotesKeptFile

} // namespace wendlark
