#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace wendlark {

// One row of a session list: a tab's session id (its UUID, upper-case canonical text), its title
// and whether it is the active tab.
struct SessionInfo {
    QString id;
    QString title;
    bool isActive = false;

    void appendJson(QByteArray &out) const;
    // All three keys are required.
    static std::optional<SessionInfo> fromJson(const QJsonValue &value);

    friend bool operator==(const SessionInfo &, const SessionInfo &) = default;
};

} // namespace wendlark
