#include "services/SettingsSaveCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

namespace wendlark {

namespace {

bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

std::optional<QString> SettingsSaveCheck::sync(QSettings &settings)
{
    settings.sync();
    const Stamp now = stampOf(settings.fileName());
    // Either this write or an earlier one since the last look (QSettings writes by itself from
    // the event loop) replaced the file; pending changes stay pending after a failed write, so
    // a replaced file holds them all.
    const bool written = settings.status() == QSettings::NoError
                      || (now.exists && m_lastSeen && now != *m_lastSeen);
    m_lastSeen = now;
    if (written)
        return std::nullopt;
    return failureText(settings.fileName());
}

QString SettingsSaveCheck::failureText(const QString &fileName)
{
    const QFileInfo file(fileName);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir() || !writable(folder))
        return QStringLiteral("Settings could not be saved: %1 is not writable.").arg(folder);
    if (file.exists() && !writable(fileName))
        return QStringLiteral("Settings could not be saved: %1 is not writable.")
            .arg(file.absoluteFilePath());
    return QStringLiteral("Settings could not be saved to %1.").arg(file.absoluteFilePath());
}

SettingsSaveCheck::Stamp SettingsSaveCheck::stampOf(const QString &fileName)
{
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return {};
    return Stamp{
        true, status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
        qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec, qint64(status.st_size)};
}

} // namespace wendlark
