/*
 * Finds this machine's address on the network its IPv4 default route leads to. It reads the kernel
 * route table, takes the first line that is up and has zero destination and mask, and returns the
 * first IPv4 address of that line's interface.
 */
#include "platform/DefaultRouteAddress.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace wendlark::DefaultRouteAddress {

namespace {

constexpr unsigned kRouteUp = 0x1; // RTF_UP

} // namespace

std::optional<QString> interfaceFromRouteTable(const QString &routeTable)
{
    const QStringList lines = routeTable.split(u'\n', Qt::SkipEmptyParts);
    // The first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QRegularExpression(QStringLiteral("\\s+")),
                                                     Qt::SkipEmptyParts);
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() < 8)
            continue;
        bool flagsOk = false;
        // Flags are hexadecimal text: "0003" parses to 3, whose low bit marks the route up; a
        // flags field that fails to parse skips the line.
        const unsigned flags = fields.at(3).toUInt(&flagsOk, 16);
        // Zero destination and mask are written "00000000"; a line with a gateway but a nonzero
        // destination, such as a subnet route, does not qualify.
        if (fields.at(1) == u"00000000" && fields.at(7) == u"00000000" && flagsOk && (flags & kRouteUp))
            return fields.at(0);
    }
    return std::nullopt;
}

std::optional<QString> current()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto name = interfaceFromRouteTable(QString::fromLatin1(file.readAll()));
    if (!name)
        return std::nullopt;
    const QNetworkInterface interface = QNetworkInterface::interfaceFromName(*name);
    // An interface with only IPv6 addresses yields nothing, even though a default route exists.
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip().toString();
    }
    return std::nullopt;
}

} // namespace wendlark::DefaultRouteAddress
