#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wendlark {

// A phone that stays paired through a relay at a fixed address: the id and the 256-bit secret
// the host gave it inside the sealed channel, the name its page gave, and when it paired and was
// last seen. The secret never leaves the private settings file but inside a sealed channel.
struct PairedDevice {
    QString id;
    QString name;
    QByteArray secret;
    QDateTime pairedAt;
    QDateTime lastSeen;

    // The longest name kept: a page names itself, and its name is shown as plain text.
    static constexpr int maxNameLength = 80;

    // The list as stored: compact JSON, the secret as base64url, times as ISO 8601 UTC.
    static QByteArray encodeList(const QList<PairedDevice> &devices);
    // Nothing when the data is not such a list; an entry without an id or a 32-byte secret is
    // not one either, so a damaged file is kept aside rather than half read.
    static std::optional<QList<PairedDevice>> decodeList(const QByteArray &json);

    friend bool operator==(const PairedDevice &, const PairedDevice &) = default;
};

} // namespace wendlark
