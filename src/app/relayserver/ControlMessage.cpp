/*
 * Builds the relay's control texts by joining fixed JSON fragments with their values, and reads
 * texts in both directions. decode turns a text from a connection without a role into a
 * ControlMessage and reports why when it cannot. imitatesRelay and isRefusal judge texts on a
 * paired link and test for a substring before they parse anything.
 */
#include "relayserver/ControlMessage.h"

#include "net/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace wendlark {

QByteArray relaytext::hostRegistered(const QString &code)
{
    // For the code "AB12" this gives {"type":"host_registered","code":"AB12"}; the code is
    // appended as its UTF-8 bytes with no escaping.
    return hostRegisteredPrefix.toByteArray() + code.toUtf8() + "\"}";
}

QByteArray relaytext::registerRoute(const QString &route)
{
    // A base64url name is plain ASCII, so toLatin1 keeps it byte for byte inside the quotes.
    return R"({"type":"register_route","route":")" + route.toLatin1() + "\"}";
}

QByteArray relaytext::joinRoute(const QString &route)
{
    return R"({"type":"join_route","route":")" + route.toLatin1() + "\"}";
}

QByteArray relaytext::phoneForgotten(const QByteArray &proof)
{
    // Unpadded base64url needs no escaping in JSON; a 32-byte proof, for example, becomes 43
    // characters.
    return R"({"type":"phone_forgotten","proof":")"
         + proof.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + "\"}";
}

std::optional<ControlMessage> ControlMessage::decode(QByteArrayView json, QString *error)
{
    // Sets the error only when the caller asked for one, so each failing branch is a single
    // return.
    const auto fail = [error](const QString &why) -> std::optional<ControlMessage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    // Malformed JSON is reported with Qt's own parse error text.
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    if (!document.isObject())
        return fail(QStringLiteral("Expected a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return fail(QStringLiteral("\"type\" is missing or not text"));
    const QString typeText = type.toString();
    if (typeText == QLatin1String("register_host"))
        return ControlMessage(Kind::registerHost, {});
    if (typeText == QLatin1String("pair_client")) {
        const QJsonValue code = object.value(QLatin1String("code"));
        if (!code.isString())
            return fail(QStringLiteral("\"code\" is missing or not text"));
        return ControlMessage(Kind::pairClient, code.toString());
    }
    if (typeText == QLatin1String("register_route") || typeText == QLatin1String("join_route")) {
        // 22 to 86 base64url characters is the unpadded length of 16 to 64 bytes: 16 bytes give 22
        // characters and 64 give 86. The expression is static, so it is compiled once.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]{22,86}$"));
        const QJsonValue route = object.value(QLatin1String("route"));
        if (!route.isString() || !name.match(route.toString()).hasMatch())
            return fail(QStringLiteral("\"route\" is missing or not a routing name"));
        // The route is kept in m_code, which route() returns.
        return ControlMessage(typeText == QLatin1String("register_route") ? Kind::registerRoute
                                                                          : Kind::joinRoute,
                              route.toString());
    }
    return fail(QStringLiteral("Unknown control message type: ") + typeText);
}

bool ControlMessage::imitatesRelay(QStringView text)
{
    // Most texts of a pair are sealed ({"s":"<base64>"}): without "type", plain or escaped, they
    // are not parsed at all.
    if (!text.contains(u"type") && !text.contains(u'\\'))
        return false;
    const auto object = jsontext::parseObject(text.toUtf8());
    if (!object)
        return false;
    static constexpr std::array<QLatin1StringView, 6> relayTypes = {
        QLatin1StringView("host_registered"),
        QLatin1StringView("paired"),
        QLatin1StringView("error"),
        QLatin1StringView("peer_disconnected"),
        QLatin1StringView("route_registered"),
        QLatin1StringView("route_waiting")};
    const QJsonValue type = object->value(QLatin1String("type"));
    // A "type" that is missing or not text, such as a number, never matches any of the six.
    return type.isString()
        && std::find(relayTypes.cbegin(), relayTypes.cend(), type.toString()) != relayTypes.cend();
}

bool ControlMessage::isRefusal(QStringView text)
{
    // A host's sealed texts hold no "type" and are passed on unread.
    if (!text.contains(u"refuse_phone"))
        return false;
    const auto object = jsontext::parseObject(text.toUtf8());
    // For a missing or non-text "type", toString gives an empty string, so the comparison fails.
    return object && object->value(QLatin1String("type")).toString() == u"refuse_phone";
}

} // namespace wendlark
