#include "Server.h"

#include "Log.h"
#include "protocol/ClientMessage.h"
#include "protocol/Protocol.h"
#include "protocol/ServerMessage.h"
#include "ShellCommand.h"

#include <cerrno>

namespace wendlark {

namespace {

constexpr qsizetype kMaxIdBytes = 128;

bool validId(const std::optional<QString> &id)
{
    return id && !id->isEmpty() && id->size() <= kMaxIdBytes && id->toUtf8().size() <= kMaxIdBytes;
}

QByteArray printableId(const QString &id)
{
    return log::printable(id.toUtf8());
}

} // namespace

void Server::handleLine(Connection &connection, QByteArrayView line)
{
    // Undecodable lines, unknown types, bad ids and missing fields are dropped without a word:
    // the connection and everything else go on.
    const std::optional<ClientMessage> message = ClientMessage::decode(line);
    if (!message)
        return;
    const QString &type = message->type;
    if (type == protocol::type::listSessions) {
        listSessions(connection);
        return;
    }
    enum class Kind { Create, Resize, Input, Close } kind;
    if (type == protocol::type::createSession && message->env)
        kind = Kind::Create;
    else if (type == protocol::type::resizeSession && message->cols && message->rows)
        kind = Kind::Resize;
    else if (type == protocol::type::sessionInput && message->data)
        kind = Kind::Input;
    else if (type == protocol::type::closeSession)
        kind = Kind::Close;
    else
        return;
    if (!validId(message->id))
        return;
    const QString &id = *message->id;

    const bool attaching = !connection.names(id);
    if (attaching) {
        if (connection.usedCount() >= Connection::kMaxUsedIds) {
            dropConnection(connection, "it named too many session ids");
            return;
        }
        connection.use(id);
        m_readInterestStale = true; // it may no longer receive some sessions
    }

    switch (kind) {
    case Kind::Create: createSession(connection, id, *message->env); break;
    case Kind::Resize:
        if (Session *session = m_sessions.find(id))
            session->resize(*message->cols, *message->rows);
        break;
    case Kind::Input: sendInput(id, *message->data); break;
    case Kind::Close: closeSession(connection, id); break;
    }
    // The first request that names a running session attaches it: the client is shown the
    // session as it stands before any output that follows (after its own resize, if that was it).
    if (attaching && kind != Kind::Close && !connection.closing) {
        sendReplay(connection, id);
        sendForeground(connection, id);
    }
}

void Server::sendReplay(Connection &connection, const QString &id)
{
    Session *session = m_sessions.find(id);
    if (!session || !session->isAlive())
        return;
    const QByteArray replay = session->replay();
    for (qsizetype at = 0; at < replay.size() && !connection.closing; at += kOutputChunkSize) {
        QByteArray line;
        const QByteArrayView chunk = QByteArrayView(replay).sliced(at).first(
            std::min(kOutputChunkSize, replay.size() - at));
        ServerMessage::appendOutputLine(line, session->quotedId(), chunk);
        queue(connection, line);
    }
}

void Server::createSession(Connection &connection, const QString &id, const QMap<QString, QString> &env)
{
    if (Session *existing = m_sessions.find(id)) {
        if (existing->isAlive())
            return; // attach: the connection now uses the running shell
        if (!existing->finished)
            tellOthersClosed(connection, *existing, existing->exitCode());
        retire(m_sessions.take(id));
    }
    ShellCommand command = ShellCommand::fromEnvironment(env);
    command.descriptorLimit = m_shellDescriptorLimit;
    auto session = Session::start(id, command, m_nextSerial++, m_screens);
    if (!session) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE)
            noteExhaustion();
        else
            log::line("session \"%s\" not started (errno=%d)", printableId(id).constData(), error);
        // No incarnation exists, so the one who asked learns at once that it has no shell.
        queue(connection, ServerMessage::sessionClosed(id, std::nullopt).encode());
        return;
    }
    log::line("session \"%s\" started, pid %d", printableId(id).constData(), int(session->pid()));
    Session &added = *session;
    m_sessions.add(std::move(session));
    added.paused = targetThrottling(added);
    watchSession(added);
}

void Server::closeSession(Connection &closer, const QString &id)
{
    std::unique_ptr<Session> session = m_sessions.take(id);
    if (!session)
        return;
    log::line("session \"%s\" closed on request", printableId(id).constData());
    if (!session->finished)
        tellOthersClosed(closer, *session, std::nullopt);
    retire(std::move(session));
}

void Server::tellOthersClosed(const Connection &closer, const Session &session,
                              std::optional<qint64> exitCode)
{
    // Only those that named it: a connection that names nothing may be a fresh one about to
    // create this id again, and must not take the notice for its own new shell. The closer
    // asked for the end, and may already be starting the next incarnation.
    const QByteArray line = ServerMessage::sessionClosed(session.id(), exitCode).encode();
    for (const auto &[serial, connection] : m_connections) {
        if (connection.get() != &closer && !connection->closing && connection->names(session.id()))
            queue(*connection, line);
    }
}

void Server::retire(std::unique_ptr<Session> session)
{
    unwatchSession(*session);
    if (!session->reaped)
        m_reaper.close(session->pid(), m_now);
    session->closeMaster();
}

void Server::listSessions(Connection &connection)
{
    for (const auto &session : m_sessions.sessions()) {
        if (session->isAlive())
            lookAtForeground(*session);
    }
    // Ahead of queued output, so a client waiting for the list is not stuck behind a busy shell.
    queue(connection, ServerMessage::sessionList(m_sessions.list()).encode(), true);
}

void Server::sendInput(const QString &id, const QByteArray &bytes)
{
    Session *session = m_sessions.find(id);
    if (!session)
        return;
    if (session->sendInput(bytes)) {
        session->inputDropLogged = false;
        if (!bytes.isEmpty())
            session->foregroundPacer.moved(m_now);
    } else if (session->isAlive() && session->masterFd() >= 0 && !session->inputDropLogged) {
        // Once until input is taken again: a client typing into a stopped program must not
        // fill the log.
        log::line("session \"%s\": dropping input, the program is not reading",
                  printableId(id).constData());
        session->inputDropLogged = true;
    }
    watchSession(*session);
}

} // namespace wendlark
