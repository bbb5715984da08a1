/*
 * Keeps, under each routing name, one host, at most one phone paired with it and a queue of
 * waiting phones, and hands back what the caller must send or close instead of sending anything
 * itself. registerRoute, join, refuse and phoneLeft each end by calling pairNext, so a free host
 * always takes the next live waiter. Hosts and phones are told apart by their ids. A host that has
 * been replaced therefore finds a different hostID in refuse and hostLeft, and changes nothing.
 */
#include "relayserver/RouteRegistry.h"

#include <algorithm>

namespace wendlark {

// Pairs only while the route has no pair. A waiter whose QPointer is null has lost its connection
// object, so it is taken off the queue for good. Returns nothing when no live phone waits or a
// pair already stands.
std::optional<RouteRegistry::Pairing> RouteRegistry::pairNext(Route &route)
{
    // Phones whose connection went meanwhile are passed over.
    while (!route.paired && !route.waiting.isEmpty()) {
        Phone next = route.waiting.takeFirst();
        if (!next.outbound)
            continue;
        route.paired = next;
        return Pairing{route.host, next};
    }
    return std::nullopt;
}

RouteRegistry::Registered RouteRegistry::registerRoute(const QString &route, const QUuid &hostID,
                                                       Outbound host)
{
    Registered result;
    Route &entry = m_routes[route];
    // A second registration under the same host id has no previous host to hand back. One under a
    // new id returns the old host, and the phone it had paired, for the caller to close.
    if (entry.host && entry.hostID != hostID) {
        result.previousHost = entry.host;
        if (entry.paired)
            result.previousPhone = entry.paired->outbound;
    }
    entry.hostID = hostID;
    entry.host = host;
    // The old pair is dropped in either case and that phone is not queued again, so a waiting
    // phone can pair with this host at once.
    entry.paired.reset();
    result.pairing = pairNext(entry);
    return result;
}

RouteRegistry::JoinResult RouteRegistry::join(const QString &route, const Phone &phone)
{
    JoinResult result;
    const auto found = m_routes.find(route);
    if (found == m_routes.end())
        return result;
    Route &entry = *found;
    // Dead waiters are removed first, so they count against neither limit.
    entry.waiting.removeIf([](const Phone &p) { return !p.outbound; });
    const auto sameClient = [&phone](const Phone &p) { return p.client == phone.client; };
    // Example: with a limit of 2 and two waiters already from one client, a third join from it
    // displaces the earlier of the two. That leaves one, and the newcomer is appended after it.
    if (std::count_if(entry.waiting.cbegin(), entry.waiting.cend(), sameClient) >= maxWaitingPerClient) {
        const auto oldest = std::find_if(entry.waiting.begin(), entry.waiting.end(), sameClient);
        result.displaced = *oldest;
        entry.waiting.erase(oldest);
    }
    // The route limit is checked after any displacement. With 8 live waiters the newcomer is busy
    // and is not queued.
    if (entry.waiting.size() >= maxWaitingPerRoute) {
        result.kind = JoinResult::Kind::busy;
        return result;
    }
    entry.waiting.append(phone);
    result.pairing = pairNext(entry);
    // pairNext may pair a phone that was already waiting. Then this phone reports waiting, while
    // that pairing still goes back to the caller.
    result.kind = result.pairing && result.pairing->phone.id == phone.id ? JoinResult::Kind::paired
                                                                         : JoinResult::Kind::waiting;
    return result;
}

RouteRegistry::Outbound RouteRegistry::peerOf(const QString &route, const QUuid &senderID) const
{
    const auto found = m_routes.constFind(route);
    // A route without a pair has no peer, so text from a waiting phone finds none. A waiting
    // phone's id also matches neither branch below.
    if (found == m_routes.cend() || !found->paired)
        return {};
    if (senderID == found->hostID)
        return found->paired->outbound;
    if (senderID == found->paired->id)
        return found->host;
    return {};
}

RouteRegistry::Refused RouteRegistry::refuse(const QString &route, const QUuid &hostID)
{
    Refused result;
    const auto found = m_routes.find(route);
    // Only the current host, with a phone paired, can refuse. Otherwise both parts of the result
    // stay empty.
    if (found == m_routes.end() || found->hostID != hostID || !found->paired)
        return result;
    result.refused = std::exchange(found->paired, std::nullopt);
    result.pairing = pairNext(*found);
    return result;
}

RouteRegistry::PhoneLeft RouteRegistry::phoneLeft(const QString &route, const QUuid &phoneID)
{
    PhoneLeft result;
    const auto found = m_routes.find(route);
    if (found == m_routes.end())
        return result;
    // A waiting phone is only removed from the queue. The host is given back, and the next phone
    // paired, only when the leaving phone was the paired one.
    found->waiting.removeIf([&phoneID](const Phone &p) { return p.id == phoneID; });
    if (!found->paired || found->paired->id != phoneID)
        return result;
    found->paired.reset();
    result.host = found->host;
    result.pairing = pairNext(*found);
    return result;
}

QList<RouteRegistry::Outbound> RouteRegistry::hostLeft(const QString &route, const QUuid &hostID)
{
    QList<Outbound> phones;
    const auto found = m_routes.find(route);
    // A host that was replaced leaves a route that is no longer its own.
    if (found == m_routes.end() || found->hostID != hostID)
        return phones;
    if (found->paired)
        phones.append(found->paired->outbound);
    for (const Phone &phone : std::as_const(found->waiting))
        phones.append(phone.outbound);
    // Once erased, the route answers later joins as unknown until a host registers it again.
    m_routes.erase(found);
    return phones;
}

} // namespace wendlark
