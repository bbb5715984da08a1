#pragma once

#include <QTcpServer>

#include <functional>

namespace wendlark {

// Hands every accepted descriptor to its owner, at most a bounded batch per turn of the event
// loop. Qt's own loop accepts until the system has no connection left to give, so peers that
// reconnect as soon as they are cut would keep it, and the thread, there for ever; here it stops
// after the batch and carries on in the next turn, once everything else waiting has had its go.
class AcceptingServer : public QTcpServer {
public:
    using Take = std::function<void(qintptr descriptor)>;

    AcceptingServer(int batch, Take take, QObject *parent);

    // Accepting starts again after the system refused to hand over a connection.
    void resumeAfterError();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void endTurn();

    const int m_batch;
    Take m_take;
    int m_takenThisTurn = 0;
};

} // namespace wendlark
