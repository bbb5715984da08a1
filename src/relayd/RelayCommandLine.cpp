/*
 * Turns wendlark-relay's argument list into a RelayCommandLine and supplies its help and version
 * text. parse() walks the arguments once, storing each option's value in a string field or, for
 * --listen, passing it through parseListen(). Checks that involve more than one option (required
 * options, --ipv6-only, the TLS pair) run only after the loop, so options may come in any order.
 * Errors come back through *error, and nothing is printed here.
 */
#include "RelayCommandLine.h"

namespace wendlark {

// The version is the project's own, set once in CMake for every program.
static_assert(sizeof(WENDLARK_VERSION) > 1, "the project's VERSION must be set in CMake");

// Splitting at the last colon keeps colons out of the port. "[::1]:8443" gives host "[::1]", which
// is unbracketed to "::1", and port 8443, while "::1:8443" is refused because its host still holds
// a colon.
bool RelayCommandLine::parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // colon is -1 when there is no colon at all and 0 when the host is empty, as in ":8443".
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return false; // An IPv6 address without brackets cannot be told from its port.
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    QHostAddress parsed;
    if (!ok || number > 65535 || !parsed.setAddress(host))
        return false;
    // Qt listens on "::" for IPv6 alone, and on its address of both families with IPV6_V6ONLY off.
    if (parsed == QHostAddress(QHostAddress::AnyIPv6))
        parsed = QHostAddress(QHostAddress::Any);
    *address = parsed;
    *port = quint16(number);
    return true;
}

QString RelayCommandLine::helpText()
{
    return QStringLiteral(
        "Usage: wendlark-relay --listen ADDRESS:PORT --host-token-file FILE\n"
        "                      [--tls-cert FILE --tls-key FILE] [--client-address-header NAME]\n"
        "                      [--ipv6-only]\n"
        "\n"
        "A relay between a Wendlark desktop and phones: it serves the phone's page at \"/\",\n"
        "\"/health\", and the relay's WebSocket at \"/\".\n"
        "\n"
        "  --listen ADDRESS:PORT   where to listen, e.g. [::]:8443 (IPv6 and IPv4), 0.0.0.0:8443\n"
        "                          (IPv4 alone) or [::1]:8443 (port 0: the system chooses one,\n"
        "                          and the log names it)\n"
        "  --ipv6-only             with --listen [::]:PORT, take IPv6 alone\n"
        "  --host-token-file FILE  the token a desktop must present to register (its relay\n"
        "                          address carries it as ?hostToken=...); at least 16 of\n"
        "                          A-Z a-z 0-9 - _ . ~; the file must not be readable by others\n"
        "  --tls-cert FILE         PEM certificate (chain) for https; needs --tls-key\n"
        "  --tls-key FILE          PEM private key, not encrypted\n"
        "  --client-address-header NAME\n"
        "                          behind a reverse proxy on this machine: the header in which\n"
        "                          it names the client (X-Forwarded-For: its last entry), so\n"
        "                          that limits count each client apart; read only from\n"
        "                          loopback peers, which can also forge it\n"
        "  -h, --help              show this help and exit\n"
        "  -v, --version           show the version and exit\n"
        "\n"
        "Without TLS the relay serves plain http, and the page works only on phones that reach it\n"
        "over loopback (browsers give a secure context to https and loopback only).\n");
}

QString RelayCommandLine::versionText()
{
    // The version is joined in at compile time, so WENDLARK_VERSION must be a string literal.
    return QStringLiteral("wendlark-relay " WENDLARK_VERSION "\n");
}

std::optional<RelayCommandLine> RelayCommandLine::parse(const QStringList &arguments, QString *error)
{
    RelayCommandLine line;
    bool listenGiven = false;
    // Index 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        // Help and version end parsing at once, so errors in later arguments, or a missing
        // --listen, are not reported when either is asked for.
        if (option == u"--help" || option == u"-h") {
            line.helpAsked = true;
            return line;
        }
        if (option == u"--version" || option == u"-v") {
            line.versionAsked = true;
            return line;
        }
        if (option == u"--ipv6-only") {
            line.ipv6Only = true;
            continue;
        }
        QString value;
        QString name = option;
        // Only an option that starts with "--" and holds '=' is split there. Otherwise the next
        // argument, if there is one, is read as the value, and it is consumed only further down.
        if (const qsizetype equals = option.indexOf(u'='); option.startsWith(u"--") && equals > 0) {
            name = option.left(equals);
            value = option.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(i + 1);
        }
        // name differs from option exactly when the value was given inline.
        const bool valueInline = name != option;
        QString *target = nullptr;
        if (name == u"--tls-cert")
            target = &line.certFile;
        else if (name == u"--tls-key")
            target = &line.keyFile;
        else if (name == u"--host-token-file")
            target = &line.hostTokenFile;
        else if (name == u"--client-address-header")
            target = &line.clientAddressHeader;
        else if (name != u"--listen") {
            *error = QStringLiteral("unknown option: %1").arg(option);
            return std::nullopt;
        }
        // Unknown names are rejected above, before a value is required, so a trailing "--bogus" is
        // reported as unknown rather than as missing its value.
        if (!valueInline && i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        if (!valueInline)
            ++i;
        // An empty value is refused whether it was given inline, as in "--tls-key=", or as a
        // separate argument.
        if (value.isEmpty()) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        // A repeated option overwrites its earlier value, and this holds for --listen too.
        if (target) {
            *target = value;
            continue;
        }
        if (!parseListen(value, &line.address, &line.port)) {
            *error = QStringLiteral("--listen wants ADDRESS:PORT (an IP address, a port 0-65535), "
                                    "not %1")
                         .arg(value);
            return std::nullopt;
        }
        listenGiven = true;
    }
    if (!listenGiven) {
        *error = QStringLiteral("--listen ADDRESS:PORT is required");
        return std::nullopt;
    }
    // --ipv6-only needs the "[::]" form, which parseListen() turned into Any. It is turned back
    // into AnyIPv6 here so the relay listens on IPv6 alone.
    if (line.ipv6Only) {
        if (line.address != QHostAddress(QHostAddress::Any)) {
            *error = QStringLiteral("--ipv6-only goes with --listen [::]:PORT");
            return std::nullopt;
        }
        line.address = QHostAddress(QHostAddress::AnyIPv6);
    }
    if (line.hostTokenFile.isEmpty()) {
        *error = QStringLiteral("--host-token-file FILE is required");
        return std::nullopt;
    }
    // Give both TLS files or neither; with neither the relay serves plain http.
    if (line.certFile.isEmpty() != line.keyFile.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    return line;
}

} // namespace wendlark
