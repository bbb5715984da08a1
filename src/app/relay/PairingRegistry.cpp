/*
 * Keeps the random source moved in at construction. Each other method shown returns an empty
 * value, or false, without reading its arguments.
 */
#include "PairingRegistry.h"

namespace wendlark {

PairingRegistry::PairingRegistry(RandomSource random) : m_random(std::move(random)) {}

PairingRegistry::Registration PairingRegistry::registerHost(Outbound) { return {}; }

PairingRegistry::PairResult PairingRegistry::tryPairClient(const QString &, Outbound) { return {}; }

PairingRegistry::Outbound PairingRegistry::getPeerOutbound(const QString &, const QUuid &) const
{
    return {};
}

bool PairingRegistry::removePending(const QString &, const QUuid &) { return false; }

PairingRegistry::Outbound PairingRegistry::removeActive(const QString &, const QUuid &) { return {}; }

QString PairingRegistry::generateCode() { return {}; }

} // namespace wendlark
