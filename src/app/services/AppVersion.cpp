#include "services/AppVersion.h"

#include <QSysInfo>

namespace wendlark::AppVersion {

// The project's version is the one source: a build without it does not compile, rather than
// showing a number of its own.
static_assert(sizeof(WENDLARK_VERSION) > 1, "the project's VERSION must be set in CMake");

QString current()
{
    return QStringLiteral(WENDLARK_VERSION);
}

QString build()
{
    const QString build = QStringLiteral(WENDLARK_BUILD_NUMBER);
    return build.isEmpty() ? QStringLiteral("0") : build;
}

QString operatingSystem()
{
    return QSysInfo::prettyProductName();
}

} // namespace wendlark::AppVersion
