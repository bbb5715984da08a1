/*
 * Turns SIGTERM, SIGINT and SIGHUP into the received signal on the event loop through one socket
 * pair for the whole process. The handler writes the signal number as a single byte into one end.
 * A socket notifier on the other end wakes readSignal, which drains the bytes and emits received
 * once per byte.
 */
#include "shell/TerminationSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcSignals, "com.wendlark.AppDelegate", QtInfoMsg)

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// One pair per process: [0] is written by the handler, [1] read by the event loop.
int signalPipe[2] = {-1, -1};

void handleSignal(int number)
{
    // errno is saved and restored because write() may change it under the code the signal
    // interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // Only the first object creates the pair. It is nonblocking, so neither a full buffer in the
    // handler nor an empty one in readSignal can block.
    if (signalPipe[0] < 0
        && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qCWarning(lcSignals, "Termination signals cannot be caught: %s", std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (const int number : handledSignals)
        std::signal(number, SIG_DFL);
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(signalPipe[1], &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace wendlark
