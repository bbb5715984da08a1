#include "remote/HostAllowList.h"

#include <QHostAddress>

namespace wendlark {

namespace {

// A name as a browser may write it: any case, with or without the root's trailing dot.
QString canonicalName(QStringView name)
{
    if (name.endsWith(u'.'))
        name.chop(1);
    return name.toString().toLower();
}

bool portMatches(QStringView text, quint16 port)
{
    // "name:" with nothing after it is allowed by the URL grammar and means the default.
    if (text.isEmpty())
        return true;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value == port;
}

} // namespace

HostAllowList::Verdict HostAllowList::judge(QStringView host) const
{
    host = host.trimmed();
    if (host.isEmpty())
        return Verdict::missing;

    QStringView name;
    QStringView portText;
    bool bracketed = false;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return Verdict::foreign;
        bracketed = true;
        name = host.sliced(1, close - 1);
        const QStringView rest = host.sliced(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return Verdict::foreign;
        portText = rest.isEmpty() ? rest : rest.sliced(1);
    } else {
        const qsizetype colon = host.indexOf(u':');
        // An IPv6 address without brackets cannot be told from its port.
        if (colon >= 0 && host.indexOf(u':', colon + 1) >= 0)
            return Verdict::foreign;
        name = colon < 0 ? host : host.first(colon);
        portText = colon < 0 ? QStringView() : host.sliced(colon + 1);
    }
    if (name.isEmpty() || !portMatches(portText, port))
        return Verdict::foreign;

    const QString canonical = canonicalName(name);
    QHostAddress address;
    if (address.setAddress(canonical)) {
        // Brackets hold IPv6 only; an IPv6 literal always needs them (checked above).
        if (bracketed != (address.protocol() == QAbstractSocket::IPv6Protocol))
            return Verdict::foreign;
        if (address.isLoopback())
            return Verdict::allowed;
        for (const QString &own : ownNames) {
            if (address.isEqual(QHostAddress(own), QHostAddress::ConvertV4MappedToIPv4))
                return Verdict::allowed;
        }
        return Verdict::foreign;
    }
    if (bracketed)
        return Verdict::foreign;
    if (canonical == u"localhost")
        return Verdict::allowed;
    for (const QString &own : ownNames) {
        if (canonicalName(own) == canonical)
            return Verdict::allowed;
    }
    return Verdict::foreign;
}

} // namespace wendlark
