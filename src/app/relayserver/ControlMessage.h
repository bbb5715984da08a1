#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace wendlark {

// The small texts with which a host and a phone find each other on a relay. The relay writes them
// byte for byte as they stand here; once two connections are paired it reads nothing of theirs.
namespace relaytext {

inline constexpr QByteArrayView registerHost = R"({"type":"register_host"})";
inline constexpr QByteArrayView hostRegisteredPrefix = R"({"type":"host_registered","code":")";
inline constexpr QByteArrayView paired = R"({"type":"paired"})";
inline constexpr QByteArrayView invalidCode = R"({"type":"error","reason":"invalid_code"})";
inline constexpr QByteArrayView alreadyPaired = R"({"type":"error","reason":"already_paired"})";
inline constexpr QByteArrayView peerDisconnected = R"({"type":"peer_disconnected"})";

// Phones that stay paired. A host waits under a routing name for as long as its connection lasts
// ("register_route", answered "route_registered"); a phone joins it ("join_route") and is paired
// with it ("paired") or waits its turn ("route_waiting"). While paired on a route the host may
// refuse its phone ("refuse_phone"): the relay closes that phone with "refused" and the route
// stays. A route that no host holds is "unknown_route"; one with too many waiting, "route_busy".
inline constexpr QByteArrayView routeRegistered = R"({"type":"route_registered"})";
inline constexpr QByteArrayView routeWaiting = R"({"type":"route_waiting"})";
inline constexpr QByteArrayView refusePhone = R"({"type":"refuse_phone"})";
inline constexpr QByteArrayView unknownRoute = R"({"type":"error","reason":"unknown_route"})";
inline constexpr QByteArrayView routeBusy = R"({"type":"error","reason":"route_busy"})";
inline constexpr QByteArrayView refused = R"({"type":"error","reason":"refused"})";
// The reason with which a relay that does not know a text answers it.
inline constexpr char unknownTypeReason[] = "unknown_type";

// A control text with a routing name, which is base64url and never needs escaping.
QByteArray registerRoute(const QString &route);
QByteArray joinRoute(const QString &route);
// A forgotten phone's route: its host says this to each phone paired on it, as one peer to the
// other (the relay passes it on unread, as any paired text), then refuses it. The proof is
// devicesecret::forgottenProof, base64url: the page that derives the same lets go of its key.
QByteArray phoneForgotten(const QByteArray &proof);

// The prefix, the code unescaped (codes are letters and digits only), then `"}`.
QByteArray hostRegistered(const QString &code);

// The query parameter that carries the embedded relay's per-start host token; without the right
// token a connection cannot register as host.
inline constexpr char hostTokenParameter[] = "hostToken";

} // namespace relaytext

// A control text as the relay reads it from a connection that has no role yet. Only decoded,
// never encoded: the relay's own texts are the constants above.
class ControlMessage {
public:
    enum class Kind { pairClient, registerHost, registerRoute, joinRoute };

    // "type" must be text; "register_host" gives registerHost without reading "code";
    // "pair_client" needs "code" as text, taken unchanged; "register_route" and "join_route"
    // need "route", a routing name. Unknown keys are ignored. On failure,
    // `error` (when given) receives why; for an unknown type: "Unknown control message type: "
    // and the type as received.
    static std::optional<ControlMessage> decode(QByteArrayView json, QString *error = nullptr);

    Kind kind() const { return m_kind; }
    // Empty unless kind() is pairClient.
    const QString &code() const { return m_code; }
    // The routing name of registerRoute and joinRoute: base64url of 16 to 64 bytes.
    const QString &route() const { return m_code; }
    // Whether a host's text on a route is its refusal of the phone, which the relay acts on.
    static bool isRefusal(QStringView text);

    // Whether a text is one a host would take for one the relay writes itself: a JSON object whose
    // "type" is "host_registered", "paired", "error", "peer_disconnected", "route_registered" or
    // "route_waiting". No event or sealed
    // text of a phone is one, so the relay drops such a text from a phone instead of passing on
    // a forgery.
    static bool imitatesRelay(QStringView text);

private:
    ControlMessage(Kind kind, QString code) : m_kind(kind), m_code(std::move(code)) {}

    Kind m_kind;
    QString m_code;
};

} // namespace wendlark
