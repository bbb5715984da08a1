#pragma once

#include "services/FeedbackEntry.h"

#include <QString>

namespace wendlark {

// Keeps each feedback entry as one JSON file in "Wendlark/Feedback" inside the user's documents
// folder. A plain value: the documents folder is all it holds, so tests give their own.
class FeedbackStore {
public:
    // How many names a clash may try ("-2", "-3", ...) before the save gives up.
    static constexpr int maxNameAttempts = 100;

    // The documents folder the desktop names for the user.
    FeedbackStore();
    // `documentsFolder` empty stands for a user without one: nothing is written then.
    explicit FeedbackStore(QString documentsFolder);

    // The first documents location the desktop reports (XDG), empty when it reports none.
    static QString platformDocumentsFolder();

    const QString &documentsFolder() const { return m_documentsFolder; }
    // The feedback folder, created with any missing parents first (a failure is left to the write
    // that follows); empty without a documents folder.
    QString folderPath() const;

    // "feedback-<local time as yyyy-MM-dd-HHmmss>-<first 8 characters of the id>.json", with
    // ASCII digits whatever the locale, so the names sort by time.
    static QString fileNameFor(const FeedbackEntry &entry);

    // Writes the entry as a new file, complete or not at all, and never over an earlier file: a
    // name that is taken gets "-2", "-3", ... before ".json". A failure prints one line,
    // "FeedbackStore: failed to write <file name>: <reason>", to standard output and returns false.
    bool save(const FeedbackEntry &entry) const;

private:
    QString m_documentsFolder;
};

} // namespace wendlark
