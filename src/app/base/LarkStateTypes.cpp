/*
 * Builds and compares the update and relay states, prints them for debugging, and maps the screen
 * edge, appearance and tab layout enums to fixed names and back. toString and fromString share the
 * same texts, so a stored name reads back as the value it came from.
 */
#include "base/LarkStateTypes.h"

#include <QDebug>

namespace wendlark {

namespace statetypes {

UpdateState UpdateState::available(const QString &version, const QUrl &downloadURL)
{
    UpdateState state(Kind::available);
    state.m_version = version;
    state.m_downloadURL = downloadURL;
    return state;
}

bool operator==(const UpdateState &a, const UpdateState &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    // Version and address count only for the available kind; two states of any other kind are
    // equal whenever their kinds are.
    return a.m_kind != UpdateState::Kind::available
        || (a.m_version == b.m_version && a.m_downloadURL == b.m_downloadURL);
}

RelayStatus RelayStatus::waitingForCode(const QString &code, const QString &linkSecret)
{
    RelayStatus status(Kind::waitingForCode);
    status.m_code = code;
    status.m_linkSecret = linkSecret;
    return status;
}

bool operator==(const RelayStatus &a, const RelayStatus &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    // Only the code is compared, so two waiting states with the same code and different link
    // secrets are equal.
    return a.m_kind != RelayStatus::Kind::waitingForCode || a.m_code == b.m_code;
}

QDebug operator<<(QDebug debug, const UpdateState &state)
{
    QDebugStateSaver saver(debug);
    // nospace keeps the fields inside available's parentheses tight, and the saver restores the
    // caller's spacing when it goes out of scope.
    debug.nospace();
    switch (state.kind()) {
    case UpdateState::Kind::notChecked: debug << "notChecked"; break;
    case UpdateState::Kind::available:
        debug << "available(" << state.version() << ", " << state.downloadURL() << ')';
        break;
    case UpdateState::Kind::checking: debug << "checking"; break;
    case UpdateState::Kind::upToDate: debug << "upToDate"; break;
    case UpdateState::Kind::error: debug << "error"; break;
    }
    return debug;
}

QDebug operator<<(QDebug debug, const RelayStatus &status)
{
    QDebugStateSaver saver(debug);
    debug.nospace();
    switch (status.kind()) {
    case RelayStatus::Kind::waitingForCode:
        // The pairing code is a secret of the pairing; it never reaches a log.
        debug << "waitingForCode";
        break;
    case RelayStatus::Kind::disconnected: debug << "disconnected"; break;
    case RelayStatus::Kind::connecting: debug << "connecting"; break;
    case RelayStatus::Kind::paired: debug << "paired"; break;
    }
    return debug;
}

} // namespace statetypes

QString toString(ScreenEdge edge)
{
    switch (edge) {
    case ScreenEdge::left: return QStringLiteral("left");
    case ScreenEdge::right: return QStringLiteral("right");
    case ScreenEdge::top: return QStringLiteral("top");
    case ScreenEdge::bottom: return QStringLiteral("bottom");
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return {};
}

QString toString(Appearance appearance)
{
    switch (appearance) {
    case Appearance::dark: return QStringLiteral("dark");
    case Appearance::light: return QStringLiteral("light");
    }
    return {};
}

QString toString(TabLayout layout)
{
    switch (layout) {
    case TabLayout::topBar: return QStringLiteral("topBar");
    case TabLayout::leftSidebar: return QStringLiteral("leftSidebar");
    }
    return {};
}

template<>
std::optional<ScreenEdge> fromString<ScreenEdge>(QStringView text)
{
    // Case-sensitive exact match against toString's names: "left" gives left, but "Left" gives
    // nothing.
    for (ScreenEdge edge : allScreenEdges) {
        if (text == toString(edge))
            return edge;
    }
    return std::nullopt;
}

template<>
std::optional<Appearance> fromString<Appearance>(QStringView text)
{
    // Only dark and light are tried, so any other text, an empty one included, gives nothing.
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        if (text == toString(appearance))
            return appearance;
    }
    return std::nullopt;
}

template<>
std::optional<TabLayout> fromString<TabLayout>(QStringView text)
{
    // As with appearance, only the two listed layouts read back: "topBar" gives topBar, and
    // anything else gives nothing.
    for (TabLayout layout : {TabLayout::topBar, TabLayout::leftSidebar}) {
        if (text == toString(layout))
            return layout;
    }
    return std::nullopt;
}

} // namespace wendlark
