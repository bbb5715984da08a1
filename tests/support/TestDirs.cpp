#include "TestDirs.h"

#include <QFile>

namespace wendlark::test {

TempDir::TempDir() : m_dir(QStringLiteral("/tmp/wl-XXXXXX")) {}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace wendlark::test
