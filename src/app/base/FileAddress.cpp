#include "base/FileAddress.h"

#include <QSysInfo>

namespace wendlark::FileAddress {

namespace {

constexpr QLatin1String kScheme("file:");

bool isLocalHost(const QString &host, const QString &localHostName)
{
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!localHostName.isEmpty() && host.compare(localHostName, Qt::CaseInsensitive) == 0);
}

std::optional<QString> decodedUtf8(const QString &encoded)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toUtf8());
    if (bytes.contains('\0'))
        return std::nullopt;
    const QString text = QString::fromUtf8(bytes);
    // A lossy decode would send the tab or the link somewhere the program never named.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

bool isFileAddress(const QString &text)
{
    return text.startsWith(kScheme, Qt::CaseInsensitive);
}

std::optional<QString> localPath(const QString &address, const QString &localHostName)
{
    if (!isFileAddress(address))
        return std::nullopt;
    QString rest = address.mid(kScheme.size());
    QString host;
    if (rest.startsWith(QLatin1String("//"))) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return std::nullopt;
        host = rest.left(slash);
        rest = rest.mid(slash);
    }
    if (!rest.startsWith(QLatin1Char('/')) || !isLocalHost(host, localHostName))
        return std::nullopt;
    // Shells that print $PWD unencoded send '#' and '?' as they stand: they stay in the path.
    return decodedUtf8(rest);
}

QString machineHostName()
{
    return QSysInfo::machineHostName();
}

} // namespace wendlark::FileAddress
