#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

namespace wendlark {

// The relay client's link: registered (with the pairing code the relay gave), disconnected,
// connecting, paired. Equal when the same case and, for registered, the same code.
class RelayClientStatus {
public:
    enum class Kind { registered, disconnected, connecting, paired };

    RelayClientStatus() = default;

    static RelayClientStatus registered(const QString &code, const QString &linkSecret = {})
    {
        RelayClientStatus status(Kind::registered);
        status.m_code = code;
        status.m_linkSecret = linkSecret;
        return status;
    }
    static RelayClientStatus disconnected() { return RelayClientStatus(Kind::disconnected); }
    static RelayClientStatus connecting() { return RelayClientStatus(Kind::connecting); }
    static RelayClientStatus paired() { return RelayClientStatus(Kind::paired); }

    Kind kind() const { return m_kind; }
    // Empty unless kind() is registered.
    const QString &code() const { return m_code; }
    // The secret a phone must prove, in the link's base64url form; made with the code.
    const QString &linkSecret() const { return m_linkSecret; }

    friend bool operator==(const RelayClientStatus &a, const RelayClientStatus &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::registered || a.m_code == b.m_code);
    }

private:
    explicit RelayClientStatus(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::disconnected;
    QString m_code;
    QString m_linkSecret;
};

// Never shows the code: statuses end up in logs and test output.
QDebug operator<<(QDebug debug, const RelayClientStatus &status);

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::RelayClientStatus)
