/*
 * Constructs the relay server from its options, with the parameterless constructor delegating to
 * default Options.
 */
#include "RelayServer.h"

namespace wendlark {

RelayServer::RelayServer(QObject *parent) : RelayServer(Options{}, parent) {}

// The registry is built from m_options.random, so m_options must be set first; the header declares
// it before m_registry, which fixes that order.
RelayServer::RelayServer(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_registry(m_options.random)
{
}

RelayServer::~RelayServer() = default;

std::optional<int> RelayServer::start(RelayServerError *error)
{
    if (error)
        *error = RelayServerError::serverDidNotStart;
    return std::nullopt;
}

void RelayServer::stop() { m_assignedPort = 0; }

} // namespace wendlark
