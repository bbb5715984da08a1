/*
 * Keeps the notes list and draft in an INI file when the settings cannot take them. write walks
 * the places in order and stops at the first file that syncs without error. read collects every
 * readable kept file with its modification time and renames unreadable ones aside. mergeNewer
 * folds kept notes into a stored list by id and update time.
 */
#include "models/NotesKeptFile.h"

#include "models/SettingsKeys.h"
#include "services/SettingsFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace wendlark::NotesKeptFile {

namespace {

const QString listKey = SettingsKeys::notesList;
const QString draftKey = SettingsKeys::notesDraft;

// The first 16 hex digits of the SHA-256 of the absolute, file-system-encoded path, so one
// absolute settings path always maps to the same file name.
QString idOf(const QString &settingsFile)
{
    const QByteArray path = QFile::encodeName(QFileInfo(settingsFile).absoluteFilePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
}

QString stateFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories ignore a relative path there.
    const QString base = QDir::isAbsolutePath(xdg) ? xdg
                                                   : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/wendlark");
}

// A folder of ours that nobody else can list or replace: made when missing (0700) and taken only
// when it is a real folder owned by this user and closed to others. The temporary folder is
// shared, so anyone could have made the name first.
bool ownPrivateFolder(const QString &folder)
{
    // Parents are made first so the mkdir below can succeed; its own result is not checked, since
    // the lstat tests alone decide.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    // lstat does not follow links, so a link standing in the folder's place fails S_ISDIR; the 077
    // mask demands no group or other permission bits.
    struct stat status {};
    return ::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

} // namespace

QStringList places(const QString &settingsFile)
{
    const QString name = QStringLiteral("notes-%1.ini").arg(idOf(settingsFile));
    // The temporary folder's name carries the effective user id, so each user looks in a folder of
    // their own name.
    return {settingsFile + QStringLiteral(".notes"), stateFolder() + QLatin1Char('/') + name,
            QStringLiteral("%1/wendlark-%2/%3").arg(QDir::tempPath()).arg(::geteuid()).arg(name)};
}

std::optional<QString> write(const QString &settingsFile, const Contents &contents)
{
    const QStringList all = places(settingsFile);
    for (const QString &path : all) {
        // Beside the settings the folder is theirs; elsewhere it must be ours alone.
        if (path != all.first() && !ownPrivateFolder(QFileInfo(path).absolutePath()))
            continue;
        if (!SettingsFile::makePrivate(path))
            continue;
        QSettings kept(path, QSettings::IniFormat);
        // Cleared first so a draft from an earlier write does not linger when `contents` has none.
        kept.clear();
        kept.setValue(listKey, Note::encodeList(contents.notes));
        if (contents.draft)
            kept.setValue(draftKey, *contents.draft);
        kept.sync();
        // Checked after sync, so a place whose write failed passes on to the next.
        if (kept.status() == QSettings::NoError)
            return path;
    }
    return std::nullopt;
}

QList<Found> read(const QString &settingsFile)
{
    QList<Found> found;
    for (const QString &path : places(settingsFile)) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const QSettings kept(path, QSettings::IniFormat);
        const QVariant list = kept.value(listKey);
        const QVariant draft = kept.value(draftKey);
        // Only a byte array can hold the list; any other type counts as unreadable below.
        const std::optional<QList<Note>> notes = list.typeId() == QMetaType::QByteArray
                                                   ? Note::decodeList(list.toByteArray())
                                                   : std::nullopt;
        // An absent draft is fine; a draft stored as anything but bytes makes the whole file
        // unreadable.
        if (kept.status() != QSettings::NoError || !notes
            || (draft.isValid() && draft.typeId() != QMetaType::QByteArray)) {
            // Renamed, so the next read skips these bytes without losing them.
            QFile::rename(path, path + QStringLiteral(".unreadable"));
            continue;
        }
        Contents contents{*notes, draft.isValid() ? std::optional(draft.toByteArray()) : std::nullopt};
        // The modification time lets the caller pick the newest kept draft.
        found.append(Found{contents, info.lastModified()});
    }
    return found;
}

void removeAll(const QString &settingsFile)
{
    for (const QString &path : places(settingsFile))
        QFile::remove(path);
}

QList<Note> mergeNewer(const QList<Note> &stored, const QList<Note> &kept)
{
    QList<Note> merged = stored;
    // Matched by id: a note missing from `stored` is appended in kept order, and one present is
    // replaced only when strictly newer, so equal times keep the stored version. Example: stored
    // {A at 10:00}, kept {A at 10:05, B} gives {A at 10:05, B}.
    for (const Note &note : kept) {
        const auto it = std::find_if(merged.begin(), merged.end(),
                                     [&](const Note &n) { return n.id == note.id; });
        if (it == merged.end())
            merged.append(note);
        else if (note.updatedAt > it->updatedAt)
            *it = note;
    }
    return merged;
}

} // namespace wendlark::NotesKeptFile
