#pragma once

#include <QString>

// What this build says about itself. The version comes from the project's own version in CMake,
// so the about view, the release check, the launch ping and feedback all read the same text.
namespace wendlark::AppVersion {

// The released version, "major.minor.patch".
QString current();
// The build number (WENDLARK_BUILD_NUMBER at configure time), "0" when none was given.
QString build();
// The operating system's readable name and version, as the system reports it.
QString operatingSystem();

} // namespace wendlark::AppVersion
