#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace wendlark {

// The files wendlark-relay reads once at start. Each failure comes back as a message that names
// the file and what is wrong with it, never what it holds.
class RelayStartFiles {
public:
    // The token, trimmed. Refused when the file is readable or writable by group or others, empty,
    // shorter than 16 characters, or holds a character a URL query would have to escape.
    static std::optional<QString> readHostToken(const QString &path, QString *error);
    // A server configuration with the certificate chain and the key (RSA, EC or DSA, PEM).
    static std::optional<QSslConfiguration> readTls(const QString &certPath, const QString &keyPath,
                                                    QString *error);
};

} // namespace wendlark
