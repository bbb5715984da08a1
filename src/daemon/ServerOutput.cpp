#include "Server.h"

#include "Log.h"
#include "protocol/ServerMessage.h"

#include <sys/epoll.h>
#include <sys/wait.h>

namespace wendlark {

namespace {

// How much of one pty a loop turn takes.
constexpr qsizetype kChunkSize = Server::kOutputChunkSize;
constexpr int kChunksPerTurn = 4;

} // namespace

void Server::handleSessionEvent(Session &session, std::uint32_t events)
{
    if (events & EPOLLOUT) {
        session.flushInput();
        session.foregroundPacer.moved(m_now);
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        pumpOutput(session);
    watchSession(session);
    finishIfDone(session);
}

void Server::pumpOutput(Session &session)
{
    if (targetThrottling(session)) {
        m_readInterestStale = true;
        return;
    }
    bool gotOutput = false;
    for (int i = 0; i < kChunksPerTurn && !session.masterDone(); ++i) {
        const qsizetype n = session.readOutput(m_scratch.get(), kChunkSize);
        if (n > 0) {
            gotOutput = true;
            if (!session.isAlive())
                session.drainDeadline = m_now + kDrainGraceMs;
            // Output nobody receives is still read, so the shell never stalls on it.
            const QByteArrayView bytes(m_scratch.get(), n);
            bool throttled = false;
            if (hasTargets(session)) {
                QByteArray line;
                line.reserve(session.quotedId().size() + 48 + (n + 2) / 3 * 4);
                ServerMessage::appendOutputLine(line, session.quotedId(), bytes);
                throttled = deliver(session, line);
            }
            session.keepScreen(bytes);
            if (throttled)
                break;
        }
        if (n < kChunkSize)
            break;
    }
    // Output follows most changes of directory (a prompt after cd), and is read before the shell
    // can exit, so the last directory of a shell is known when it ends.
    if (gotOutput) {
        m_directoryDue.insert(session.serial());
        session.foregroundPacer.moved(m_now);
    }
}

void Server::sampleDirectories()
{
    for (const std::uint64_t serial : std::exchange(m_directoryDue, {})) {
        Session *session = m_sessions.findBySerial(serial);
        if (session && session->sampleDirectory())
            deliver(*session,
                    ServerMessage::sessionDirectory(session->id(), session->directory()).encode());
    }
}

bool Server::hasTargets(const Session &session) const
{
    for (const auto &[serial, connection] : m_connections) {
        if (!connection->closing && connection->receives(session.id()))
            return true;
    }
    return false;
}

bool Server::deliver(const Session &session, const QByteArray &line)
{
    bool throttled = false;
    for (const auto &[serial, connection] : m_connections) {
        if (connection->closing || !connection->receives(session.id()))
            continue;
        queue(*connection, line); // shared, not copied
        if (connection->closing)
            continue;
        if (connection->updateThrottle())
            m_readInterestStale = true;
        throttled = throttled || connection->isThrottling();
    }
    return throttled;
}

bool Server::targetThrottling(const Session &session) const
{
    for (const auto &[serial, connection] : m_connections) {
        if (!connection->closing && connection->isThrottling() && connection->receives(session.id()))
            return true;
    }
    return false;
}

void Server::finishIfDone(Session &session)
{
    if (session.finished || session.isAlive())
        return;
    // Whatever is left in the pty goes out before the end is reported; a background process that
    // keeps the terminal open gets a short grace of silence.
    if (!session.masterDone() && (session.paused || m_now < session.drainDeadline))
        return;
    finishSession(session);
}

void Server::finishSession(Session &session)
{
    unwatchSession(session);
    session.closeMaster();
    session.finished = true;
    const std::optional<int> code = session.exitCode();
    log::line("session \"%s\" ended, exit code %d", log::printable(session.id().toUtf8()).constData(),
              code.value_or(-1));
    deliver(session, ServerMessage::sessionClosed(session.id(), code).encode());
    // Jobs left running keep the exited shell unreaped until the session is closed.
    if (!m_reaper.hasJobs(session.pid())) {
        int status = 0;
        ::waitpid(session.pid(), &status, WNOHANG);
        session.reaped = true;
    }
}

void Server::watchSession(Session &session)
{
    std::uint32_t want = 0;
    if (session.masterFd() >= 0) {
        if (!session.paused && !session.masterDone())
            want |= EPOLLIN;
        if (session.hasPendingInput())
            want |= EPOLLOUT;
    }
    if (want == session.registeredEvents)
        return;
    // Unwatched entirely rather than with an empty mask: a hung-up master would report EPOLLHUP
    // on every turn while its output is held back.
    if (want == 0) {
        unwatchSession(session);
        return;
    }
    epoll_event event{};
    event.events = want;
    event.data.u64 = tag(Source::Session, session.serial());
    const int op = session.registeredEvents == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(m_epollFd, op, session.masterFd(), &event) == 0)
        session.registeredEvents = want;
}

void Server::unwatchSession(Session &session)
{
    if (session.registeredEvents != 0 && session.masterFd() >= 0)
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, session.masterFd(), nullptr);
    session.registeredEvents = 0;
}

void Server::updateReadInterest()
{
    m_readInterestStale = false;
    for (const auto &session : m_sessions.sessions()) {
        if (session->finished || session->masterFd() < 0)
            continue;
        const bool paused = targetThrottling(*session);
        if (paused != session->paused) {
            session->paused = paused;
            // The grace of silence counts only while the pty is being read.
            session->drainDeadline = m_now + kDrainGraceMs;
        }
        watchSession(*session);
    }
}

} // namespace wendlark
