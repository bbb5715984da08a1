#include "RelayClient.h"

namespace wendlark {

RelayClient::RelayClient(QObject *parent) : RelayClient(Options{}, parent) {}

RelayClient::RelayClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

RelayClient::~RelayClient() = default;

QString RelayClient::normalizedAddress(const QString &address) { return address; }

void RelayClient::connectTo(const QString &, const QString &) {}

void RelayClient::disconnectFromRelay() {}

void RelayClient::broadcast(const SessionEvent &) {}

void RelayClient::broadcastEncoded(const QByteArray &, const QString &) {}

} // namespace wendlark
