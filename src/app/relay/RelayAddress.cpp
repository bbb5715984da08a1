/*
 * Turns a relay address as typed into the forms the client and the phone need. It trims horizontal
 * blanks, takes the host-token query parameter out or puts it back, checks the address as a ws or
 * wss URL, and derives the phone page's http(s) address and the pairing link. splitHostToken does
 * the query work for the token functions; the page and WebSocket forms pass through
 * RelayClient::normalizedAddress.
 */
#include "relay/RelayAddress.h"

#include "relayserver/ControlMessage.h"
#include "relay/RelayClient.h"

#include <QStringList>
#include <QUrl>

namespace wendlark {

QString trimmedRelayAddress(const QString &typed)
{
    // Only blanks that are not line or paragraph breaks count, so "\t a\n " trims to "a\n".
    const auto horizontal = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar::LineSeparator
            && c != QChar::ParagraphSeparator && c != u'\v' && c != u'\f';
    };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && horizontal(typed.at(begin)))
        ++begin;
    while (end > begin && horizontal(typed.at(end - 1)))
        --end;
    return typed.mid(begin, end - begin);
}

namespace {

struct Split {
    QString address;
    QString token;
};

Split splitHostToken(const QString &address)
{
    const qsizetype question = address.indexOf(u'?');
    if (question < 0)
        return {address, {}};
    // The query runs from after the '?' to the first '#' after it, or to the end.
    qsizetype hash = address.indexOf(u'#', question);
    if (hash < 0)
        hash = address.size();
    const QString key = QString::fromLatin1(relaytext::hostTokenParameter);
    QStringList kept;
    QString token;
    for (const QString &item : address.mid(question + 1, hash - question - 1).split(u'&')) {
        if (item.section(u'=', 0, 0) == key)
            token = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        else if (!item.isEmpty())
            kept.append(item);
    }
    QString rest = address.left(question);
    // With no other parameter left, the '?' goes too.
    if (!kept.isEmpty())
        rest += u'?' + kept.join(u'&');
    return {rest + address.mid(hash), token};
}

} // namespace

QString relayAddressWithoutHostToken(const QString &address)
{
    return splitHostToken(address).address;
}

QString relayHostToken(const QString &address)
{
    return splitHostToken(address).token;
}

QString relayAddressWithHostToken(const QString &address, const QString &token)
{
    const QString bare = relayAddressWithoutHostToken(address);
    if (token.isEmpty())
        return bare;
    const QString trimmed = trimmedRelayAddress(bare);
    const qsizetype hash = trimmed.indexOf(u'#');
    const QString head = hash < 0 ? trimmed : trimmed.left(hash);
    const QString tail = hash < 0 ? QString() : trimmed.mid(hash);
    return head + (head.contains(u'?') ? u'&' : u'?') + QLatin1String(relaytext::hostTokenParameter)
         + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(token)) + tail;
}

QString relayPageAddress(const QString &address)
{
    QUrl url(RelayClient::normalizedAddress(relayAddressWithoutHostToken(address)), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // Any scheme other than ws becomes https; user info, query and fragment are dropped.
    url.setScheme(url.scheme() == u"ws" ? QStringLiteral("http") : QStringLiteral("https"));
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString relayPairingLink(const QString &pageAddress, const QString &code, const QString &linkSecret)
{
    // The code and the secret are appended as they are, without percent-encoding.
    return pageAddress + QStringLiteral("#c=") + code + QStringLiteral("&k=") + linkSecret;
}

std::optional<QUrl> relayWebSocketURL(const QString &address)
{
    QUrl url(RelayClient::normalizedAddress(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    // The address is parsed strictly; one that does not parse, is not ws or wss, or names no host
    // gives nothing.
    if (!url.isValid() || (scheme != u"ws" && scheme != u"wss") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isReadableRelayAddress(const QString &stored)
{
    const QString address = trimmedRelayAddress(stored);
    // An address that is empty after trimming stands for the relay of our own and is accepted as
    // it is.
    return address.isEmpty() || relayWebSocketURL(relayAddressWithoutHostToken(address)).has_value();
}

} // namespace wendlark
