#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wendlark {

// The payload of a "sessionCreated" event: the new tab's session id and title.
struct SessionCreatedPayload {
    QString id;
    QString title;

    QByteArray encode() const;
    static std::optional<SessionCreatedPayload> decode(QByteArrayView json);

    friend bool operator==(const SessionCreatedPayload &, const SessionCreatedPayload &) = default;
};

} // namespace wendlark
