/*
 * Keeps two hashes keyed by code: hosts waiting for a phone, and formed pairs. registerHost draws
 * a fresh code and files the host as pending; tryPairClient moves that entry into the active pairs
 * under a new client id. getPeerOutbound and removeActive then pick the side by comparing the
 * given id with both stored ids. generateCode checks both hashes, so a code never names two
 * entries.
 */
#include "relayserver/PairingRegistry.h"

#include <QRandomGenerator>

namespace wendlark {

PairingRegistry::PairingRegistry(RandomSource random) : m_random(std::move(random))
{
    // An empty source falls back to the system's secure generator, so generateCode always has one
    // to call.
    if (!m_random)
        m_random = [] { return QRandomGenerator::system()->generate(); };
}

PairingRegistry::Registration PairingRegistry::registerHost(Outbound outbound)
{
    Registration registration{generateCode(), QUuid::createUuid()};
    m_pending.insert(registration.code, {registration.id, std::move(outbound)});
    return registration;
}

PairingRegistry::PairResult PairingRegistry::tryPairClient(const QString &code, Outbound clientOutbound)
{
    PairResult result;
    const auto waiting = m_pending.constFind(code);
    if (waiting == m_pending.cend()) {
        result.kind = PairResult::Kind::invalidCode;
        return result;
    }
    // Unreachable while the maps change only here; kept so that a broken invariant refuses
    // rather than overwrites a live pair.
    if (m_active.contains(code)) {
        result.kind = PairResult::Kind::alreadyPaired;
        return result;
    }
    // Copied before erasing, since erase invalidates the iterator.
    const WaitingHost host = *waiting;
    m_pending.erase(waiting);
    result.kind = PairResult::Kind::success;
    result.hostOutbound = host.outbound;
    result.clientID = QUuid::createUuid();
    m_active.insert(code, {host.id, host.outbound, result.clientID, std::move(clientOutbound)});
    return result;
}

PairingRegistry::Outbound PairingRegistry::getPeerOutbound(const QString &code,
                                                           const QUuid &senderID) const
{
    const auto pair = m_active.constFind(code);
    if (pair == m_active.cend())
        return {};
    if (senderID == pair->hostID)
        return pair->clientOutbound;
    if (senderID == pair->clientID)
        return pair->hostOutbound;
    return {};
}

bool PairingRegistry::removePending(const QString &code, const QUuid &ownerID)
{
    const auto waiting = m_pending.constFind(code);
    // A mismatched id leaves the entry in place and reports false.
    if (waiting == m_pending.cend() || waiting->id != ownerID)
        return false;
    m_pending.erase(waiting);
    return true;
}

PairingRegistry::Outbound PairingRegistry::removeActive(const QString &code, const QUuid &disconnectedID)
{
    const auto found = m_active.constFind(code);
    if (found == m_active.cend())
        return {};
    // Copied out before erasing; an id matching neither side still removes the pair but returns no
    // writer.
    const ActivePair pair = *found;
    m_active.erase(found);
    if (disconnectedID == pair.hostID)
        return pair.clientOutbound;
    if (disconnectedID == pair.clientID)
        return pair.hostOutbound;
    return {};
}

QString PairingRegistry::generateCode()
{
    static_assert(allowedChars.size() == 32, "32 divides 2^32, so each character is uniform");
    QString code;
    // The whole code is redrawn if it collides with any pending or active one; there are 32^6,
    // about 1.07 billion, codes.
    do {
        code.clear();
        // Each character takes one draw modulo 32, e.g. 37 % 32 = 5 gives 'F'.
        for (int i = 0; i < codeLength; ++i)
            code.append(allowedChars[m_random() % quint32(allowedChars.size())]);
    } while (m_pending.contains(code) || m_active.contains(code));
    return code;
}

} // namespace wendlark
