#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace wendlark {

// The relay's standing registrations of phones that stay paired: under each routing name one
// host waits for as long as its connection lasts, at most one phone is paired with it at a time,
// and the phones that join meanwhile wait their turn, so a phone that occupies the route (its
// host refuses it, or it never proves anything) cannot keep the right one out. It knows
// connections by an id and their outbound writer and sends nothing itself. Main thread only.
class RouteRegistry {
public:
    using Outbound = QPointer<QObject>;

    struct Phone {
        QUuid id;
        Outbound outbound;
        // The client address it came from, as the relay's limits count it.
        QString client;
    };

    // Of a route whose host is free with phones waiting: the pair that forms now.
    struct Pairing {
        Outbound host;
        Phone phone;
    };

    struct JoinResult {
        enum class Kind { unknownRoute, paired, waiting, busy };
        Kind kind = Kind::unknownRoute;
        std::optional<Pairing> pairing;
        // A phone of the same client that waited before and now gives way.
        std::optional<Phone> displaced;
    };

    // The most phones that wait on one route, and of those from one client address.
    static constexpr int maxWaitingPerRoute = 8;
    static constexpr int maxWaitingPerClient = 2;

    // A host takes the route; one that held it before (whose connection may not have ended yet)
    // is given back to be closed, with the phone it was paired with. A waiting phone pairs with
    // the newcomer at once.
    struct Registered {
        Outbound previousHost;
        Outbound previousPhone;
        std::optional<Pairing> pairing;
    };
    Registered registerRoute(const QString &route, const QUuid &hostID, Outbound host);
    JoinResult join(const QString &route, const Phone &phone);
    // The other side of the route's pair, seen from the sender; none when the sender is neither.
    Outbound peerOf(const QString &route, const QUuid &senderID) const;
    // The host refuses its paired phone: the phone is given back to be closed, and the next
    // waiting phone pairs.
    struct Refused {
        std::optional<Phone> refused;
        std::optional<Pairing> pairing;
    };
    Refused refuse(const QString &route, const QUuid &hostID);
    // A phone's connection ended: its place goes, and when it was paired, the host is given back
    // to be told, with the next pairing.
    struct PhoneLeft {
        Outbound host;
        std::optional<Pairing> pairing;
    };
    PhoneLeft phoneLeft(const QString &route, const QUuid &phoneID);
    // The host's connection ended: the route goes, and every phone on it is given back.
    QList<Outbound> hostLeft(const QString &route, const QUuid &hostID);

private:
    struct Route {
        QUuid hostID;
        Outbound host;
        std::optional<Phone> paired;
        QList<Phone> waiting;
    };
    std::optional<Pairing> pairNext(Route &route);

    QHash<QString, Route> m_routes;
};

} // namespace wendlark
