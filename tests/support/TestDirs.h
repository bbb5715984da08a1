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

} // namespace wendlark::test
