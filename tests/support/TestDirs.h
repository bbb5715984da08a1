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

// Where a test leaves what a person should look at afterwards (screenshots): the folder named by
// WENDLARK_TEST_ARTIFACTS (the build's test-artifacts/ under CTest), created when missing, with
// `name` in it.
QString artifactPath(const QString &name);

// What the file at `path` holds, as trimmed text; empty when it cannot be read.
QString fileText(const QString &path);

} // namespace wendlark::test
