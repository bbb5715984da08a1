#include "services/AppVersion.h"

#include <QSysInfo>

namespace wendlark::AppVersion {

QString current()
{
    const QString version = QStringLiteral(WENDLARK_VERSION);
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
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
