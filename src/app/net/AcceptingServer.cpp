#include "net/AcceptingServer.h"

#include <QMetaObject>

namespace wendlark {

AcceptingServer::AcceptingServer(int batch, Take take, QObject *parent)
    : QTcpServer(parent)
    , m_batch(batch)
    , m_take(std::move(take))
{
    // Nothing is ever left pending here: the limit is only the switch that ends Qt's loop.
    setMaxPendingConnections(m_batch);
}

void AcceptingServer::resumeAfterError()
{
    if (isListening())
        resumeAccepting();
}

void AcceptingServer::incomingConnection(qintptr descriptor)
{
    if (m_takenThisTurn++ == 0)
        QMetaObject::invokeMethod(
            this, [this] { endTurn(); }, Qt::QueuedConnection);
    // Qt's loop checks its pending limit before each accept, and stops there until told to resume.
    if (m_takenThisTurn >= m_batch)
        setMaxPendingConnections(0);
    m_take(descriptor);
}

void AcceptingServer::endTurn()
{
    m_takenThisTurn = 0;
    if (maxPendingConnections() != 0)
        return;
    setMaxPendingConnections(m_batch);
    if (isListening())
        resumeAccepting();
}

} // namespace wendlark
