/*
 * Saves each feedback entry as its own file under the documents folder. save builds the name from
 * the entry's local time and id, then claims it with an exclusive create, trying numbered names
 * while the name is taken. It then writes the JSON through QSaveFile over that empty claim. Every
 * failure ends in reportFailure's one line on standard output.
 */
#include "services/FeedbackStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>
#include <utility>

namespace wendlark {

namespace {

const QString relativeFolder = QStringLiteral("Wendlark/Feedback");
const QString extension = QStringLiteral(".json");

void reportFailure(const QString &fileName, QString reason)
{
    // One line, whatever the system's text holds.
    reason.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // For example "FeedbackStore: failed to write feedback-X.json: Permission denied", followed by
    // a line break.
    const QByteArray line =
        QStringLiteral("FeedbackStore: failed to write %1: %2\n").arg(fileName, reason).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// Attempt 1 keeps the name, and attempt 3 turns "feedback-X.json" into "feedback-X-3.json".
// chopped() drops the five characters of ".json", which fileNameFor always ends with.
QString candidateName(const QString &fileName, int attempt)
{
    if (attempt == 1)
        return fileName;
    return fileName.chopped(extension.size()) + QStringLiteral("-%1").arg(attempt) + extension;
}

// Anything at the path, a dangling link included, holds the name.
bool nameIsTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link, so a link to nothing reports false, but isSymLink() still sees it.
    return info.exists() || info.isSymLink();
}

} // namespace

FeedbackStore::FeedbackStore() : FeedbackStore(platformDocumentsFolder())
{
}

FeedbackStore::FeedbackStore(QString documentsFolder) : m_documentsFolder(std::move(documentsFolder))
{
}

QString FeedbackStore::platformDocumentsFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return folders.isEmpty() ? QString() : folders.first();
}

QString FeedbackStore::folderPath() const
{
    if (m_documentsFolder.isEmpty())
        return QString();
    const QString path = QDir(m_documentsFolder).filePath(relativeFolder);
    QDir().mkpath(path);
    return path;
}

QString FeedbackStore::fileNameFor(const FeedbackEntry &entry)
{
    // QDateTime::toString with a format always writes ASCII digits of the Gregorian calendar.
    const QString stamp = entry.timestamp().toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    return QStringLiteral("feedback-%1-%2").arg(stamp, entry.id().left(8)) + extension;
}

bool FeedbackStore::save(const FeedbackEntry &entry) const
{
    const QString fileName = fileNameFor(entry);
    const QString folder = folderPath();
    if (folder.isEmpty()) {
        reportFailure(fileName, QStringLiteral("no documents folder is known"));
        return false;
    }

    // The name is claimed first with an exclusive create, so an earlier file is never replaced;
    // the atomic write then replaces only that empty claim.
    QString name;
    QString path;
    QFile claim;
    // NewOnly makes open fail when anything holds the name, so no earlier file is ever opened.
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        name = candidateName(fileName, attempt);
        path = QDir(folder).filePath(name);
        claim.setFileName(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // A failure for another reason, such as a folder that could not be made, will not go away
        // with another name, so the save stops at once with the system's text.
        if (!nameIsTaken(path)) {
            reportFailure(name, claim.errorString());
            return false;
        }
    }
    if (!claim.isOpen()) {
        reportFailure(fileName, QStringLiteral("every name for it is taken"));
        return false;
    }
    // The empty claim stays on disk and keeps the name while QSaveFile writes its temporary file
    // and renames it over the claim on commit.
    claim.close();

    QSaveFile file(path);
    const QByteArray bytes = entry.toJson();
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                      && file.commit();
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        // Removes the empty claim, so a failed save leaves no file under its name.
        QFile::remove(path);
        reportFailure(name, reason);
        return false;
    }
    return true;
}

} // namespace wendlark
