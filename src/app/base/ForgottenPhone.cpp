/*
 * Keeps the list of forgotten phones within its rules and turns it to and from stored JSON.
 * withAdded prunes and caps the list on each addition, encodeList writes it, and decodeList reads
 * it back, refusing the whole list when any entry lacks a route or a proof of exactly proofBytes.
 */
#include "base/ForgottenPhone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wendlark {

namespace {

constexpr int proofBytes = 32;
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

QList<ForgottenPhone> ForgottenPhone::withAdded(QList<ForgottenPhone> list, const ForgottenPhone &added)
{
    // Expiry is judged at the added entry's time, so a phone forgotten 31 days before `added` is
    // dropped here.
    list.removeIf([&](const ForgottenPhone &phone) {
        return phone.route == added.route || !phone.isKept(added.forgottenAt);
    });
    list.append(added);
    // The added entry is last, so the surplus comes off the front: with 8 kept and one added, the
    // first is removed.
    if (list.size() > maxKept)
        list.remove(0, list.size() - maxKept);
    return list;
}

QByteArray ForgottenPhone::encodeList(const QList<ForgottenPhone> &phones)
{
    QJsonArray array;
    for (const ForgottenPhone &phone : phones) {
        array.append(QJsonObject{
            {QStringLiteral("route"), phone.route},
            {QStringLiteral("proof"), QString::fromLatin1(phone.proof.toBase64(base64url))},
            {QStringLiteral("forgotten"), phone.forgottenAt.toUTC().toString(Qt::ISODateWithMs)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<ForgottenPhone>> ForgottenPhone::decodeList(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<ForgottenPhone> phones;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        const auto proof = QByteArray::fromBase64Encoding(object.value(u"proof").toString().toLatin1(),
                                                          QByteArray::Base64UrlEncoding
                                                              | QByteArray::AbortOnBase64DecodingErrors);
        ForgottenPhone phone;
        phone.route = object.value(u"route").toString();
        // One bad entry discards the whole list. A value that is not an object reads as an empty
        // object and fails here.
        if (phone.route.isEmpty() || !proof || proof.decoded.size() != proofBytes)
            return std::nullopt;
        phone.proof = *proof;
        // An unreadable time gives an invalid QDateTime, which isKept treats as no longer kept.
        phone.forgottenAt = QDateTime::fromString(object.value(u"forgotten").toString(),
                                                  Qt::ISODateWithMs);
        phones.append(phone);
    }
    return phones;
}

} // namespace wendlark
