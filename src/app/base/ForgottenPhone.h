#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wendlark {

// A phone the user forgot while it may have been away: its routing name and the proof derived
// from its secret (never the secret), so the host can still answer it on its route and the page
// learns that it was forgotten instead of waiting for ever. Kept for a while and a few at a time:
// each costs a standing registration at the relay.
struct ForgottenPhone {
    QString route;
    QByteArray proof;
    QDateTime forgottenAt;

    static constexpr int maxKept = 8;
    static constexpr int keptDays = 30;

    // Whether it is still answered at `now`.
    bool isKept(const QDateTime &now) const
    {
        return forgottenAt.isValid() && forgottenAt.addDays(keptDays) > now;
    }
    // `list` with `added` last, any earlier one of the same route, those no longer kept at
    // `added.forgottenAt` and the oldest past maxKept dropped.
    static QList<ForgottenPhone> withAdded(QList<ForgottenPhone> list, const ForgottenPhone &added);

    // The list as stored: compact JSON, the proof as base64url, times as ISO 8601 UTC.
    static QByteArray encodeList(const QList<ForgottenPhone> &phones);
    // Nothing when the data is not such a list; an entry without a route or a 32-byte proof is
    // not one either.
    static std::optional<QList<ForgottenPhone>> decodeList(const QByteArray &json);

    friend bool operator==(const ForgottenPhone &, const ForgottenPhone &) = default;
};

} // namespace wendlark
