#pragma once

#include <QString>

#include <optional>

namespace wendlark::DefaultRouteAddress {

// The interface that carries the IPv4 default route, from the text of /proc/net/route: the first
// route whose destination and mask are both 0.0.0.0 and that is up. Nothing when there is none.
std::optional<QString> interfaceFromRouteTable(const QString &routeTable);

// The first IPv4 address of the interface that carries the default route, as numeric text: the
// address a phone on the same network reaches this machine at. Nothing without a default route.
std::optional<QString> current();

} // namespace wendlark::DefaultRouteAddress
