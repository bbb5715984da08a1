// Prints, in one run, the daemon's throughput, key-to-echo latency and memory per idle session
// beside a raw pty (the limit) and tmux in control mode.

#include "Peers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// 64 << 20 is 67,108,864 bytes, 64 MiB.
constexpr qint64 kVolume = 64 << 20;
constexpr int kKeystrokes = 1000;
constexpr int kIdleSessions = 50;

QByteArray realisticOutput(qint64 size)
{
    // Deterministic mix of what terminals see: plain log lines, coloured compiler-like output,
    // and cursor addressing as a full-screen program redraws.
    static const char *words[] = {"build",      "src/app/terminal/TerminalGrid.cpp",
                                  "warning:",   "error",
                                  "the",        "of",
                                  "0x7ffd3a2c", "Compiling",
                                  "[100%]",     "ok",
                                  "ms",         "Linking",
                                  "test",       "passed",
                                  "├──",        "é",
                                  "→"};
    QByteArray out;
    // The extra 4096 bytes leave room for the last line, which runs past size before the truncate.
    out.reserve(size + 4096);
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed, so every run writes the same bytes.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    while (out.size() < size) {
        // Three cases out of 8 start the line with an escape sequence; the other five start plain.
        switch (next() % 8) {
        case 0: out += "\x1b[1;31merror\x1b[0m: \x1b[33m"; break;
        case 1:
            // Moves the cursor to row 1 to 50 and column 1 to 150, then erases to the end of the
            // line.
            out += "\x1b[" + QByteArray::number(next() % 50 + 1) + ";"
                 + QByteArray::number(next() % 150 + 1) + "H\x1b[K";
            break;
        case 2: out += "\x1b[38;5;" + QByteArray::number(next() % 256) + "m"; break;
        default: break;
        }
        // Each line has 2 to 15 words.
        const int count = int(next() % 14) + 2;
        for (int i = 0; i < count; ++i) {
            out += words[next() % (sizeof(words) / sizeof(*words))];
            out += ' ';
        }
        out += "\x1b[0m\n";
    }
    // Cuts the data to exactly size, so the rate below can divide kVolume by the time.
    out.truncate(size);
    return out;
}

bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    // Owner read, write and execute only; the result is that of the permission change.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

double throughput(Peer &peer, const QByteArray &program, qint64 &received)
{
    QByteArray out;
    bool ended = false;
    // The clock starts before open, so the program's start counts in the time.
    const auto start = Clock::now();
    if (!peer.open(program))
        return -1;
    received = 0;
    while (!ended) {
        if (!peer.readSome(out, ended, 10000))
            return -1;
        // received counts what reached the client, which can differ from kVolume, for example when
        // the tty turns "\n" into "\r\n". out is cleared each time, so it stays small.
        received += out.size();
        out.clear();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    peer.close();
    // The rate is in MiB of the file per second: 64 MiB in 0.5 s gives 128 MiB/s.
    return double(kVolume) / (1 << 20) / seconds;
}

struct Latency {
    double p50 = -1;
    double p99 = -1;
};

bool waitFor(Peer &peer, char c, QByteArray &seen)
{
    bool ended = false;
    // The character is checked before each read, so one already in seen returns at once. Up to
    // 10000 reads of up to 1 s each.
    for (int i = 0; i < 10000 && !ended; ++i) {
        if (seen.contains(c))
            return true;
        if (!peer.readSome(seen, ended, 1000))
            return false;
    }
    return seen.contains(c);
}

Latency echo(Peer &peer, const QByteArray &program)
{
    Latency result;
    if (!peer.open(program))
        return result;
    QByteArray seen;
    // The first key is untimed: it waits until the program runs and echoes, so start-up stays out
    // of the figures.
    peer.sendInput("x");
    if (!waitFor(peer, 'x', seen))
        return result;
    std::vector<double> micros;
    for (int i = 0; i < kKeystrokes; ++i) {
        // Clearing seen keeps the previous 'a' from matching at once.
        seen.clear();
        const auto start = Clock::now();
        peer.sendInput("a");
        if (!waitFor(peer, 'a', seen))
            return result;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    peer.close();
    std::sort(micros.begin(), micros.end());
    // With 1000 samples, p50 is the 501st smallest (index 500) and p99 index 990.
    result.p50 = micros[micros.size() / 2];
    result.p99 = micros[micros.size() * 99 / 100];
    return result;
}

double daemonKiBPerSession(const QString &dir)
{
    const QString socket = dir + QStringLiteral("/mem.sock");
    const pid_t daemon = startDaemon(socket);
    if (daemon < 0)
        return -1;
    // One connection for all sessions, as tmux serves its windows without a client each.
    DaemonPeer peer(socket);
    if (!peer.open("/bin/sh"))
        return -1;
    // Reads and discards the session output for the given time, so it does not pile up in the
    // socket while the daemon settles.
    const auto settle = [&peer](int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        QByteArray out;
        bool ended = false;
        while (Clock::now() < until)
            peer.readSome(out, ended, 5);
    };
    settle(500);
    // The baseline is taken after the first session settled, so only the 50 added sessions count
    // in the difference.
    const long before = residentKiB(daemon);
    for (int i = 1; i < kIdleSessions + 1; ++i)
        peer.createAnother("/bin/sh");
    settle(1500);
    const long after = residentKiB(daemon);
    peer.close();
    endProcess(daemon);
    return double(after - before) / kIdleSessions;
}

// Reads until nothing came for `quietMs`; the time of the last byte.
Clock::time_point drain(DaemonPeer &peer, QByteArray &out, int quietMs)
{
    Clock::time_point last = Clock::now();
    bool ended = false;
    for (;;) {
        const qsizetype before = out.size();
        peer.readSome(out, ended, quietMs);
        if (out.size() == before)
            return last;
        last = Clock::now();
    }
}

struct AttachCost {
    double fullSessionKiB = -1;
    qsizetype replayBytes = 0;
    double medianMs = -1;
    double worstMs = -1;
};

// One session at 200x50 that printed far more than its scrollback keeps, then clients that
// attach to it one after another: how much memory it holds and how long the screen takes to
// reach a client.
AttachCost attachCost(const QString &dir, const QByteArray &filler)
{
    AttachCost cost;
    const QString socket = dir + QStringLiteral("/attach.sock");
    const pid_t daemon = startDaemon(socket);
    if (daemon < 0)
        return cost;
    // The 300 ms lets the fresh daemon settle before the baseline memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = residentKiB(daemon);
    DaemonPeer owner(socket);
    if (!owner.open(filler))
        return cost;
    QByteArray printed;
    drain(owner, printed, 1000);
    const long after = residentKiB(daemon);
    // The difference is taken after all the filler output was read, so it holds the session's
    // screen and scrollback.
    cost.fullSessionKiB = double(after - before);
    // detach leaves the session running for the clients that attach next.
    owner.detach();

    std::vector<double> millis;
    for (int i = 0; i < 9; ++i) {
        DaemonPeer client(socket);
        const auto start = Clock::now();
        if (!client.attach(owner.id()))
            return cost;
        QByteArray replay;
        // The span runs from before the connect to the last replay byte. The 300 ms of quiet that
        // ends drain falls outside it.
        const auto last = drain(client, replay, 300);
        // Each attach replays the same session, and the count kept is that of the last client.
        cost.replayBytes = replay.size();
        millis.push_back(std::chrono::duration<double, std::milli>(last - start).count());
        client.detach();
    }
    std::sort(millis.begin(), millis.end());
    // With 9 samples the median is the 5th smallest.
    cost.medianMs = millis[millis.size() / 2];
    cost.worstMs = millis.back();
    endProcess(daemon);
    return cost;
}

QByteArray tmux(const QString &socket, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("tmux"), QStringList{QStringLiteral("-S"), socket, QStringLiteral("-f"),
                                                      QStringLiteral("/dev/null")}
                                              + args);
    process.waitForFinished(10000);
    // Waits up to 10 s for tmux to exit. The socket and an empty config keep it apart from any
    // other tmux.
    return process.readAllStandardOutput().trimmed();
}

double tmuxKiBPerSession(const QString &dir)
{
    const QString socket = dir + QStringLiteral("/tmux-mem.sock");
    tmux(socket, {"new-session", "-d", "-x", "200", "-y", "50", "/bin/sh"});
    // display -p "#{pid}" prints the tmux server's pid. Unparsable output gives 0 and the result
    // -1.
    const pid_t server = tmux(socket, {"display", "-p", "#{pid}"}).toInt();
    if (server <= 0)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = residentKiB(server);
    for (int i = 0; i < kIdleSessions; ++i)
        tmux(socket, {"new-window", "-d", "/bin/sh"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long after = residentKiB(server);
    endProcess(server);
    // Each new-window -d adds an idle shell. The difference over 50 windows is the cost of one.
    return double(after - before) / kIdleSessions;
}

} // namespace

int main()
{
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the directory's path.
    char pattern[] = "/tmp/wlbench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const QString dir = QString::fromLocal8Bit(pattern);
    const QString data = dir + QStringLiteral("/output.txt");
    {
        QFile file(data);
        if (!file.open(QIODevice::WriteOnly) || file.write(realisticOutput(kVolume)) != kVolume) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(data));
            return 1;
        }
    }
    const QByteArray catter = (dir + QStringLiteral("/catter")).toLocal8Bit();
    const QByteArray echoer = (dir + QStringLiteral("/echoer")).toLocal8Bit();
    writeScript(catter, "exec cat '" + data.toLocal8Bit() + "'");
    // cat on the terminal sends each key back: the tty echoes it, and cat writes it out.
    writeScript(echoer, "exec cat");

    const QString daemonSocket = dir + QStringLiteral("/d.sock");
    const pid_t daemon = startDaemon(daemonSocket);
    if (daemon < 0) {
        std::fprintf(stderr, "cannot start %s\n", WENDLARKD_PATH);
        return 1;
    }
    PtyPeer pty;
    DaemonPeer ours(daemonSocket);
    TmuxPeer tmuxPeer(dir + QStringLiteral("/tmux.sock"));
    // The order is pty, tmux, daemon: the ratios below divide index 2 by index 0 and by index 1.
    Peer *peers[] = {&pty, &tmuxPeer, &ours};

    std::printf("Throughput: `cat` of 64 MiB of mixed terminal output on a 200x50 terminal\n");
    double rates[3];
    for (int i = 0; i < 3; ++i) {
        qint64 received = 0;
        rates[i] = throughput(*peers[i], catter, received);
        std::printf("  %-10s %8.1f MiB/s  (%lld bytes reached the client)\n", peers[i]->name(), rates[i],
                    static_cast<long long>(received));
    }
    std::printf("  wendlarkd / raw pty = %.2f   wendlarkd / tmux = %.2f\n\n", rates[2] / rates[0],
                rates[2] / rates[1]);

    std::printf("Key-to-echo round trip over %d keystrokes (`cat` echoing through the tty)\n",
                kKeystrokes);
    Latency latency[3];
    for (int i = 0; i < 3; ++i) {
        latency[i] = echo(*peers[i], echoer);
        std::printf("  %-10s p50 %7.1f us   p99 %7.1f us\n", peers[i]->name(), latency[i].p50,
                    latency[i].p99);
    }
    std::printf("  wendlarkd / raw pty p99 = %.2f   wendlarkd / tmux p99 = %.2f\n\n",
                latency[2].p99 / latency[0].p99, latency[2].p99 / latency[1].p99);
    // The memory and attach figures each start their own daemon on a socket of their own.
    endProcess(daemon);

    std::printf("Memory per idle session (%d shells, resident memory of the server process)\n",
                kIdleSessions);
    const double oursKiB = daemonKiBPerSession(dir);
    const double tmuxKiB = tmuxKiBPerSession(dir);
    std::printf("  tmux       %7.1f KiB\n  wendlarkd  %7.1f KiB\n  wendlarkd / tmux = %.2f\n", tmuxKiB,
                oursKiB, tmuxKiB > 0 ? oursKiB / tmuxKiB : 0.0);

    std::printf("\nA session that printed 5,000 coloured lines of 200 columns (screen 200x50)\n");
    const QByteArray filler = (dir + QStringLiteral("/filler")).toLocal8Bit();
    const QString lines = dir + QStringLiteral("/lines.txt");
    {
        QFile file(lines);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < 5000; ++i) {
            QByteArray line = "\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i)
                            + "\x1b[m ";
            while (line.size() < 200)
                line += "abcdefghij";
            file.write(line.left(210) + "\r\n");
        }
    }
    // After the lines, exec cat keeps the session alive, waiting on its terminal.
    writeScript(filler, "cat '" + lines.toLocal8Bit() + "'; exec cat");
    const AttachCost attach = attachCost(dir, filler);
    std::printf("  memory it holds in the daemon  %7.1f KiB\n", attach.fullSessionKiB);
    std::printf("  an attach: %lld bytes of replay, screen and scrollback at the client in"
                " %.1f ms (median of 9, worst %.1f ms)\n",
                static_cast<long long>(attach.replayBytes), attach.medianMs, attach.worstMs);

    QDir(dir).removeRecursively();
    return 0;
}
