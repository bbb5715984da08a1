#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The settings file on disk (QSettings, INI). It holds notes and the phone's token, so it is
// private from its creation on. Nothing a user stored is lost to QSettings rewriting it: a file
// that does not parse is copied aside whole ("<its name>.unreadable", numbered when an earlier
// copy holds something else), and a value that QSettings cannot load is kept aside
// as its raw text, never as the invalid placeholder QSettings would write in its place.
namespace wendlark::SettingsFile {

// Opens the store (the product's place, or `path` when given) and makes it safe as above before
// anything writes it.
std::unique_ptr<QSettings> open(const QString &path = QString());

// Owner-only (0600), creating an empty file when there is none yet, so that a file QSettings
// writes is never readable by others, not even for a moment: its atomic save keeps the mode of
// the file it replaces. False when the file cannot be made private.
bool makePrivate(const QString &path);

// The text behind the "=" of `key`'s line in the INI file, as it stands there; empty when the file
// has no such line.
std::optional<QString> rawValue(const QString &path, const QString &key);

// Every value that QSettings reads as invalid moves to "<key>.unreadable" as its raw text.
void keepUnloadableValuesAside(QSettings &settings);

// Keeps what `key` holds under "<key>.unreadable" before anything replaces it: the value, or its
// raw text when QSettings cannot load it (the key is then removed).
void keepUnreadable(QSettings &settings, const QString &key);

// A stored switch as QSettings writes one: the words "true" and "false" (this app has never
// written anything else, not "1" or "0"). Anything else is nothing.
std::optional<bool> parseBool(const QVariant &stored);

// The switch stored under `key`: `fallback` when there is none, or when what is there is not a
// switch (that text is then kept aside under "<key>.unreadable" and the key removed).
bool readBool(QSettings &settings, const QString &key, bool fallback);

} // namespace wendlark::SettingsFile
