#pragma once

#include <QString>
#include <QTemporaryDir>

namespace wendlark::test {

// A temporary folder under /tmp with a short name: a Unix socket path must stay under 104 bytes.
class TempDir {
public:
    TempDir();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// What the file at `path` holds, as trimmed text; empty when it cannot be read.
QString fileText(const QString &path);

} // namespace wendlark::test
