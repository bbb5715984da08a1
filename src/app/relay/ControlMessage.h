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
    enum class Kind { pairClient, registerHost };

    // "type" must be text; "register_host" gives registerHost without reading "code";
    // "pair_client" needs "code" as text, taken unchanged. Unknown keys are ignored. On failure,
    // `error` (when given) receives why; for an unknown type: "Unknown control message type: "
    // and the type as received.
    static std::optional<ControlMessage> decode(QByteArrayView json, QString *error = nullptr);

    Kind kind() const { return m_kind; }
    // Empty unless kind() is pairClient.
    const QString &code() const { return m_code; }

    // Whether a text is one a host would take for one the relay writes itself: a JSON object whose
    // "type" is "host_registered", "paired", "error" or "peer_disconnected". No event or sealed
    // text of a phone is one, so the relay drops such a text from a phone instead of passing on
    // a forgery.
    static bool imitatesRelay(QStringView text);

private:
    ControlMessage(Kind kind, QString code) : m_kind(kind), m_code(std::move(code)) {}

    Kind m_kind;
    QString m_code;
};

} // namespace wendlark
