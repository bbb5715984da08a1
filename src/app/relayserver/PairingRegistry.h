#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <functional>

namespace wendlark {

// The embedded relay's bookkeeping: the hosts that wait for a phone under their codes, and the
// pairs that formed. It knows connections only by an id and by their outbound writer, and sends
// nothing itself. Main thread only; each operation runs whole, so no code is handed out twice and
// of two phones presenting one waiting code exactly one wins.
class PairingRegistry {
public:
    // A connection's outbound writer, as the relay server hands it over; the registry only keeps
    // it and gives it back.
    using Outbound = QPointer<QObject>;
    // 32 random bits per call. The default draws from the system's secure source; tests inject
    // their own to force a collision.
    using RandomSource = std::function<quint32()>;

    static constexpr QStringView allowedChars = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr int codeLength = 6;

    struct Registration {
        QString code;
        QUuid id;
    };

    struct PairResult {
        enum class Kind { success, invalidCode, alreadyPaired };
        Kind kind = Kind::invalidCode;
        // Set on success: the waiting host's writer and the id just given to the client.
        Outbound hostOutbound;
        QUuid clientID;
    };

    explicit PairingRegistry(RandomSource random = {});

    Registration registerHost(Outbound outbound);
    // The code is looked up exactly as given: no trimming, no case folding.
    PairResult tryPairClient(const QString &code, Outbound clientOutbound);
    // The other side of the active pair under the code, seen from the sender; none when the code
    // names no active pair or the sender is neither side.
    Outbound getPeerOutbound(const QString &code, const QUuid &senderID) const;
    // Withdraws a waiting code, but only for the host that holds it: a code that was meanwhile
    // handed to another host stays. True when it was withdrawn.
    bool removePending(const QString &code, const QUuid &ownerID);
    // Forgets the pair under the code; the writer of the side that did not disconnect, if any.
    Outbound removeActive(const QString &code, const QUuid &disconnectedID);

private:
    struct WaitingHost {
        QUuid id;
        Outbound outbound;
    };
    struct ActivePair {
        QUuid hostID;
        Outbound hostOutbound;
        QUuid clientID;
        Outbound clientOutbound;
    };

    QString generateCode();

    QHash<QString, WaitingHost> m_pending;
    QHash<QString, ActivePair> m_active;
    RandomSource m_random;
};

} // namespace wendlark
