#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The product web service: where its base address comes from and which addresses are accepted.
namespace wendlark::ServiceAddress {

inline constexpr const char *environmentVariable = "WENDLARK_SERVICE_URL";

// https with a host, or http to a loopback host (a service run on this machine); nothing else
// (no user name, password or fragment).
bool isAcceptable(const QUrl &url);

// The environment's value when it is set (not empty after trimming), else the setting's; none when
// neither is set or the chosen one is not acceptable. An unacceptable environment value does not
// fall back to the setting: whoever set it meant that address, not another.
std::optional<QUrl> resolve(QStringView environmentValue, QStringView settingValue);

// `base` with `path` in place of its own path (a base given with a trailing path keeps it as a
// prefix), no query, no fragment.
QUrl endpoint(const QUrl &base, QStringView path);

} // namespace wendlark::ServiceAddress
