/*
 * Reads and checks the files the relay starts from: the host token file and the TLS certificate
 * and key. Each reader stops at the first problem, puts a message naming the file in *error and
 * returns nothing. readAll() is shared by both readers and fills in *error itself when a file
 * cannot be opened.
 */
#include "RelayStartFiles.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <sys/stat.h>

#include <algorithm>

namespace wendlark {

namespace {

constexpr qsizetype kMinimumTokenLength = 16;

// These are the URL-unreserved characters, which need no percent-escaping, so the token can stand
// as it is in ?hostToken=.
bool unreservedInUrls(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
        || c == u'_' || c == u'.' || c == u'~';
}

std::optional<QByteArray> readAll(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

std::optional<QString> RelayStartFiles::readHostToken(const QString &path, QString *error)
{
    struct stat info {};
    // Any group or other bit fails the check below, whether read, write or execute: 0600 and 0700
    // pass, but 0640 and 0604 do not.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *error = QStringLiteral("cannot read %1: no such file").arg(path);
        return std::nullopt;
    }
    // Whoever can read the token can register as a desktop and be handed the phones.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *error = QStringLiteral("%1 is open to group or others; chmod 600 it").arg(path);
        return std::nullopt;
    }
    const auto bytes = readAll(path, error);
    if (!bytes)
        return std::nullopt;
    // Trimming drops a trailing newline or surrounding spaces. Whitespace inside the token fails
    // the character check, so the file must hold exactly one token.
    const QString token = QString::fromUtf8(*bytes).trimmed();
    if (token.size() < kMinimumTokenLength
        || !std::all_of(token.cbegin(), token.cend(), unreservedInUrls)) {
        *error = QStringLiteral("%1 must hold one token of at least %2 characters from "
                                "A-Z a-z 0-9 - _ . ~")
                     .arg(path)
                     .arg(kMinimumTokenLength);
        return std::nullopt;
    }
    return token;
}

std::optional<QSslConfiguration> RelayStartFiles::readTls(const QString &certPath,
                                                          const QString &keyPath, QString *error)
{
    const auto certBytes = readAll(certPath, error);
    if (!certBytes)
        return std::nullopt;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(*certBytes, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = QStringLiteral("%1 holds no PEM certificate").arg(certPath);
        return std::nullopt;
    }
    const auto keyBytes = readAll(keyPath, error);
    if (!keyBytes)
        return std::nullopt;
    QSslKey key;
    // The key's algorithm is not known in advance, so RSA, EC and DSA are tried in turn and the
    // first one that parses is kept.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(*keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no unencrypted PEM private key").arg(keyPath);
        return std::nullopt;
    }
    // Starts from Qt's default configuration and adds only the local certificate chain and the
    // key.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Phones are not asked for certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace wendlark
