#pragma once

#include "protocol/LineBuffer.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// The three ways a program's terminal reaches a client, measured side by side: a raw pty (the
// limit), our daemon over its socket, and tmux in control mode.
class Peer {
public:
    virtual ~Peer() = default;
    virtual const char *name() const = 0;
    // Starts `program` (no arguments) on a new 200x50 terminal.
    virtual bool open(const QByteArray &program) = 0;
    virtual bool sendInput(const QByteArray &bytes) = 0;
    // Appends the terminal output that arrives within `timeoutMs`; sets `ended` once the program
    // has ended and all its output was read. False on a broken transport.
    virtual bool readSome(QByteArray &out, bool &ended, int timeoutMs) = 0;
    virtual void close() = 0;
};

class PtyPeer final : public Peer {
public:
    ~PtyPeer() override { close(); }
    const char *name() const override { return "raw pty"; }
    bool open(const QByteArray &program) override;
    bool sendInput(const QByteArray &bytes) override;
    bool readSome(QByteArray &out, bool &ended, int timeoutMs) override;
    void close() override;

private:
    int m_master = -1;
    pid_t m_pid = -1;
};

class DaemonPeer final : public Peer {
public:
    explicit DaemonPeer(QString socketPath) : m_socketPath(std::move(socketPath)) {}
    ~DaemonPeer() override { close(); }
    const char *name() const override { return "wendlarkd"; }
    bool open(const QByteArray &program) override;
    bool sendInput(const QByteArray &bytes) override;
    bool readSome(QByteArray &out, bool &ended, int timeoutMs) override;
    void close() override;
    // Starts one more session on the same connection, not followed by this peer.
    bool createAnother(const QByteArray &program);
    const QString &id() const { return m_id; }
    // Follows a running session on a connection of its own, as the application does when it
    // picks a tab up: telling the session its size.
    bool attach(const QString &id);
    // Lets go of the connection and leaves the session running.
    void detach();

private:
    bool connectSocket();
    QByteArray createLine(const QString &id, const QByteArray &program) const;

    QString m_socketPath;
    QString m_id;
    int m_fd = -1;
    wendlark::LineBuffer m_lines;
    int m_counter = 0;
};

class TmuxPeer final : public Peer {
public:
    explicit TmuxPeer(QString socketPath) : m_socketPath(std::move(socketPath)) {}
    ~TmuxPeer() override { close(); }
    const char *name() const override { return "tmux -C"; }
    bool open(const QByteArray &program) override;
    bool sendInput(const QByteArray &bytes) override;
    bool readSome(QByteArray &out, bool &ended, int timeoutMs) override;
    void close() override;

private:
    void handleLine(const QByteArray &line, QByteArray &out, bool &ended);

    QString m_socketPath;
    int m_toTmux = -1;
    int m_fromTmux = -1;
    pid_t m_pid = -1;
    wendlark::LineBuffer m_lines;
};

// Resident memory of a process in KiB, from /proc.
long residentKiB(pid_t pid);
// Starts our daemon on `socketPath`; its pid, or -1.
pid_t startDaemon(const QString &socketPath);
// Ends a process this benchmark started and reaps it.
void endProcess(pid_t pid);
