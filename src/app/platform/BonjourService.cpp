#include "platform/BonjourService.h"

namespace wendlark {

BonjourService BonjourService::remoteServer(quint16 port, const QString &hostName)
{
    BonjourService service;
    // Avahi refuses an empty instance name; a machine without a host name still gets found.
    service.name = fitName(hostName.isEmpty() ? QStringLiteral("Wendlark") : hostName);
    service.type = QString::fromLatin1(remoteServerType);
    service.port = port;
    service.txt = {{"version", "1"}, {"hostname", hostName.toUtf8()}};
    return service;
}

QString BonjourService::fitName(const QString &name)
{
    QString fitted = name;
    while (fitted.toUtf8().size() > maxNameBytes) {
        fitted.chop(1);
        if (!fitted.isEmpty() && fitted.back().isHighSurrogate())
            fitted.chop(1);
    }
    return fitted;
}

} // namespace wendlark
