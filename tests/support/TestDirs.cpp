/*
 * Gives tests a short-named temporary folder, a folder for artifacts that people look at
 * afterwards, and a file's trimmed text.
 */
#include "TestDirs.h"

#include <QDir>
#include <QFile>

namespace wendlark::test {

TempDir::TempDir() : m_dir(QStringLiteral("/tmp/wl-XXXXXX"))
{
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString artifactPath(const QString &name)
{
    QString folder = qEnvironmentVariable("WENDLARK_TEST_ARTIFACTS");
    // Outside CTest the artifacts go to one fixed folder under the system temporary folder, shared
    // by every run.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("wendlark-test-artifacts"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

} // namespace wendlark::test
