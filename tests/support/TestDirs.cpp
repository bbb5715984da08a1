#include "TestDirs.h"

namespace wendlark::test {

TempDir::TempDir() : m_dir(QStringLiteral("/tmp/wl-XXXXXX")) {}

} // namespace wendlark::test
