#pragma once

#include "remote/WaitingPrompt.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace wendlark {

// One row of a session list: a tab's session id (its UUID, upper-case canonical text), its title
// and whether it is the active tab; with its status as a phone shows it ("waiting", "busy",
// "idle" or "ended") and, while it waits, what it asks. The same row alone is the payload of a
// "sessionState" event, sent when the status changes.
struct SessionInfo {
    QString id;
    QString title;
    bool isActive = false;
    // Empty: not told (the key is then left out).
    QString status = {};
    std::optional<WaitingPrompt> prompt = std::nullopt;
    // The tab's terminal does not echo what is typed (a password is asked): the page hides its
    // field. Written only when true.
    bool echoOff = false;

    void appendJson(QByteArray &out) const;
    // The first three keys are required; the status, the prompt and echoOff are read when present.
    static std::optional<SessionInfo> fromJson(const QJsonValue &value);
    // One row as compact JSON, ready to be a SessionEvent's payload.
    QByteArray encode() const;
    static std::optional<SessionInfo> decode(QByteArrayView json);

    friend bool operator==(const SessionInfo &, const SessionInfo &) = default;
};

} // namespace wendlark
