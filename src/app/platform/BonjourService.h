#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace wendlark {

// What one Bonjour advertisement announces: an instance name, a service type, a port and TXT
// entries, in the "local" domain.
struct BonjourService {
    // The type under which phones look for the local remote server.
    static constexpr const char *remoteServerType = "_wendlark._tcp";
    static constexpr const char *domain = "local";
    // DNS-SD instance names are one DNS label: at most 63 bytes.
    static constexpr int maxNameBytes = 63;

    QString name;
    QString type;
    quint16 port = 0;
    QList<std::pair<QByteArray, QByteArray>> txt;

    // The local remote server's advertisement: named after the host, with the keys "version" and
    // "hostname" and nothing else, so the phone token can never ride along.
    static BonjourService remoteServer(quint16 port, const QString &hostName);

    // `name` cut to a whole number of UTF-8 characters that fits one DNS label.
    static QString fitName(const QString &name);
};

} // namespace wendlark
