#pragma once

#include "services/BoundedFetch.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// The release check against the product web service: when it is due, what it asks, and how the
// answer is read. The caller keeps the time of the last check and publishes the outcome.
namespace wendlark::UpdateCheck {

// At most one check per this many seconds, whoever asks; the poll timer ticks at the same period.
inline constexpr int intervalSeconds = 21600;
// A check that comes this much before the interval is up still counts as due: a timer tick a few
// ms early would otherwise be skipped and the next check wait a whole second interval.
inline constexpr int slackSeconds = 60;
inline constexpr int timeoutMs = 30000;
// The answer is two short texts; anything much larger is not an answer of ours.
inline constexpr qint64 maxAnswerBytes = 64 * 1024;
inline constexpr qsizetype maxVersionLength = 64;
inline constexpr qsizetype maxAddressLength = 2048;

// Whether a check may start at `nowMs` when the previous one started at `lastStartMs`, both on a
// monotonic clock: at `intervalSeconds` less `slackSeconds` or later, never before.
bool isDue(std::optional<qint64> lastStartMs, qint64 nowMs);

// The newest release as the service names it.
struct Release {
    QString version;
    QUrl downloadURL;
};

// The answer's object with "version" (a version text: digits, letters, '.', '-', '+', '_') and
// "downloadUrl" (an https address); other members are ignored. Anything else: none.
std::optional<Release> decodeAnswer(const QByteArray &body);

struct Outcome {
    enum class Kind { newer, current, failed };
    Kind kind = Kind::failed;
    // Set for `newer` only.
    Release release;
};

// A failed request or an unreadable answer is `failed`; otherwise `newer` exactly when
// `runningVersion` orders before the answer's version.
Outcome judge(const QString &runningVersion, const FetchResult &result);

// Asks `service`'s version path. `done` runs once on `context`'s thread, unless it is gone first.
QNetworkReply *start(QNetworkAccessManager &network, const QUrl &service, int timeLimitMs,
                     const QString &runningVersion, QObject *context,
                     std::function<void(const Outcome &)> done);

} // namespace wendlark::UpdateCheck
