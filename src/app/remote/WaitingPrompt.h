#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace wendlark {

// What a waiting tab asks, as a phone shows it: the question's line for the banner, whether that
// line may also stand in a system notification (which a locked phone shows to anyone holding it),
// and the answers offered as buttons, each with the keys it types.
struct WaitingPrompt {
    struct Answer {
        QString label;
        // The choice's own words beside a number; empty for a plain key.
        QString detail;
        QString keys;

        friend bool operator==(const Answer &, const Answer &) = default;
    };

    QString line = {};
    bool lineOnLockScreen = true;
    QList<Answer> answers = {};

    void appendJson(QByteArray &out) const;
    static std::optional<WaitingPrompt> fromJson(const QJsonValue &value);

    friend bool operator==(const WaitingPrompt &, const WaitingPrompt &) = default;
};

} // namespace wendlark
