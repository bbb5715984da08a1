#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace wendlark {

// One submission of the feedback form, and the bytes of the file that keeps it. Feedback stays on
// this machine: nothing sends it anywhere, and nothing in the application reads it back.
class FeedbackEntry {
public:
    // Stored timestamps count seconds from 2001-01-01 00:00:00 UTC, like every stored date here.
    static constexpr qint64 referenceDateMsecsSinceEpoch = 978307200000;

    // A new entry: a fresh random id and the current time; the texts are kept as given.
    FeedbackEntry(QString name, QString email, QString message, QString appVersion);
    // An entry whose every field is given, as read back from a file.
    FeedbackEntry(QString id, QString name, QString email, QString message, QDateTime timestamp,
                  QString appVersion);

    // A random UUID in upper-case hexadecimal, 36 characters with its hyphens.
    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &email() const { return m_email; }
    const QString &message() const { return m_message; }
    const QDateTime &timestamp() const { return m_timestamp; }
    const QString &appVersion() const { return m_appVersion; }

    // One compact JSON object in UTF-8: the six members in field order, "/" escaped as "\/",
    // the timestamp as a number of seconds, no line break at the end.
    QByteArray toJson() const;
    // The entry that toJson() wrote; none when a member is missing or of the wrong type.
    static std::optional<FeedbackEntry> fromJson(const QByteArray &json);

    friend bool operator==(const FeedbackEntry &, const FeedbackEntry &) = default;

private:
    QString m_id;
    QString m_name;
    QString m_email;
    QString m_message;
    QDateTime m_timestamp;
    QString m_appVersion;
};

} // namespace wendlark
