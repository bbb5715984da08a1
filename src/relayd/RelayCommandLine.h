#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendlark {

// What wendlark-relay is told on its command line. Parsing never exits: help and errors come back
// as text for main() to print.
struct RelayCommandLine {
    QHostAddress address;
    quint16 port = 0;
    QString certFile;
    QString keyFile;
    QString hostTokenFile;
    // The header a reverse proxy on loopback names the client in; empty: no proxy stands in front.
    QString clientAddressHeader;
    // "[::]" takes both families unless this is given; then IPv6 alone.
    bool ipv6Only = false;
    bool helpAsked = false;
    bool versionAsked = false;

    // The arguments with the program's name first, as QCoreApplication::arguments() gives them.
    static std::optional<RelayCommandLine> parse(const QStringList &arguments, QString *error);
    static QString helpText();
    // "wendlark-relay <version>" and a line feed.
    static QString versionText();
    // "ADDRESS:PORT", an IPv6 address in brackets; port 0..65535 (0: the system chooses). "[::]"
    // comes back as the address of both families (QHostAddress::Any).
    static bool parseListen(const QString &text, QHostAddress *address, quint16 *port);
};

} // namespace wendlark
