#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

class QDebug;

// The vocabulary of the central state: panel geometry, appearance, layout, update, relay and
// session status. Terminal sessions use these before any LarkState exists, so they live here and
// LarkState aliases them.
//
// The types sit in their own inner namespace for two reasons: a namespace can carry only one
// Q_NAMESPACE meta-object, and this one should not claim `wendlark`'s; and toString() below must
// not be found by argument-dependent lookup from QTest, whose unqualified toString() calls expect
// `char *`. The using-declarations at the end make them `wendlark::ScreenEdge` and so on.
namespace wendlark::statetypes {
Q_NAMESPACE

enum class ScreenEdge { left, right, top, bottom };
Q_ENUM_NS(ScreenEdge)

enum class PillCorner { topLeading, topTrailing, bottomLeading, bottomTrailing };
Q_ENUM_NS(PillCorner)

enum class TransitionPhase { expanded, collapsing, collapsed, expanding };
Q_ENUM_NS(TransitionPhase)

enum class Appearance { dark, light };
Q_ENUM_NS(Appearance)

enum class TabLayout { topBar, leftSidebar };
Q_ENUM_NS(TabLayout)

enum class SessionStatus { idle, live, attn, dead };
Q_ENUM_NS(SessionStatus)

inline constexpr std::array<ScreenEdge, 4> allScreenEdges = {ScreenEdge::left, ScreenEdge::right,
                                                             ScreenEdge::top, ScreenEdge::bottom};

// The release check's result. Only `available` carries values, and only there do they take part
// in equality.
class UpdateState {
public:
    enum class Kind { notChecked, available, checking, upToDate, error };

    // Not checked, as the state starts: nothing is known until a check has answered, and with
    // no update service configured it stays so.
    UpdateState() = default;

    static UpdateState notChecked() { return UpdateState(Kind::notChecked); }
    static UpdateState available(const QString &version, const QUrl &downloadURL);
    static UpdateState checking() { return UpdateState(Kind::checking); }
    static UpdateState upToDate() { return UpdateState(Kind::upToDate); }
    static UpdateState error() { return UpdateState(Kind::error); }

    Kind kind() const { return m_kind; }
    // Empty unless kind() is available.
    QString version() const { return m_version; }
    QUrl downloadURL() const { return m_downloadURL; }

    friend bool operator==(const UpdateState &a, const UpdateState &b);

private:
    explicit UpdateState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::notChecked;
    QString m_version;
    QUrl m_downloadURL;
};

// The relay link as the settings show it. Only `waitingForCode` carries a value (the pairing code
// to show), and only there does it take part in equality.
class RelayStatus {
public:
    enum class Kind { waitingForCode, disconnected, connecting, paired };

    // Disconnected, as the state starts.
    RelayStatus() = default;

    // The link secret (base64url) goes into the link the settings show; it is new with each code.
    static RelayStatus waitingForCode(const QString &code, const QString &linkSecret = {});
    static RelayStatus disconnected() { return RelayStatus(Kind::disconnected); }
    static RelayStatus connecting() { return RelayStatus(Kind::connecting); }
    static RelayStatus paired() { return RelayStatus(Kind::paired); }

    Kind kind() const { return m_kind; }
    // Empty unless kind() is waitingForCode.
    QString code() const { return m_code; }
    QString linkSecret() const { return m_linkSecret; }

    // The secret comes with its code, so the code alone tells two waiting statuses apart.
    friend bool operator==(const RelayStatus &a, const RelayStatus &b);

private:
    explicit RelayStatus(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::disconnected;
    QString m_code;
    QString m_linkSecret;
};

QDebug operator<<(QDebug debug, const UpdateState &state);
QDebug operator<<(QDebug debug, const RelayStatus &status);

// Qt 6.4 has no qHash for scoped enumerations.
inline size_t qHash(ScreenEdge v, size_t seed = 0) noexcept
{
    return ::qHash(int(v), seed);
}
inline size_t qHash(PillCorner v, size_t seed = 0) noexcept
{
    return ::qHash(int(v), seed);
}
inline size_t qHash(TransitionPhase v, size_t seed = 0) noexcept
{
    return ::qHash(int(v), seed);
}
inline size_t qHash(Appearance v, size_t seed = 0) noexcept
{
    return ::qHash(int(v), seed);
}
inline size_t qHash(TabLayout v, size_t seed = 0) noexcept
{
    return ::qHash(int(v), seed);
}
inline size_t qHash(SessionStatus v, size_t seed = 0) noexcept
{
    return ::qHash(int(v), seed);
}

} // namespace wendlark::statetypes

namespace wendlark {

using statetypes::allScreenEdges;
using statetypes::Appearance;
using statetypes::PillCorner;
using statetypes::RelayStatus;
using statetypes::ScreenEdge;
using statetypes::SessionStatus;
using statetypes::TabLayout;
using statetypes::TransitionPhase;
using statetypes::UpdateState;

// The stored and transmitted texts of the three enumerations that have them. Decoding is exact:
// "Left" or " left" names no case.
QString toString(ScreenEdge edge);
QString toString(Appearance appearance);
QString toString(TabLayout layout);

template<typename E>
std::optional<E> fromString(QStringView text);
template<>
std::optional<ScreenEdge> fromString<ScreenEdge>(QStringView text);
template<>
std::optional<Appearance> fromString<Appearance>(QStringView text);
template<>
std::optional<TabLayout> fromString<TabLayout>(QStringView text);

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::UpdateState)
Q_DECLARE_METATYPE(wendlark::RelayStatus)
