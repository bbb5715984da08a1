#pragma once

#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>
#include <optional>
#include <vector>

// Peers of the relay and the phone port for the attacks of the abuse tests: the attackers' raw
// sockets and the desktop and phone they must not keep out. Compiled into each test that uses
// them, so a build of the servers with the sanitizers meets the same peers.
namespace wendlark::test {

// Every socket either connected or closed: the server has made up its mind about each.
bool settled(const std::vector<std::unique_ptr<QTcpSocket>> &sockets);

// Connections that connect and then say nothing, each from the given local address.
std::vector<std::unique_ptr<QTcpSocket>> silentPeers(quint16 port, int count,
                                                     const QHostAddress &from = {});

// GET /health at `to` on a fresh connection, over TLS (the certificate names 127.0.0.1, and is
// checked for that name whatever the address) or plain; true when the relay answered "ok" within
// the wait.
bool healthAnswers(quint16 port, bool tls = true, int timeoutMs = 5000,
                   const QHostAddress &to = QHostAddress(QHostAddress::LocalHost));

// A TLS client hello as an old or careless client sends it: the given version in the record and
// in the hello, a few RSA and ECDHE suites, no extensions.
QByteArray clientHello(quint16 version);

// A WebSocket that presents the host token and registers; every text it hears, in order.
class Desktop {
public:
    Desktop(const QString &scheme, int port, const QString &token);
    // The code, once the relay answered with one.
    std::optional<QString> waitForCode(int timeoutMs);

    QWebSocket socket;
    QStringList texts;
};

// A WebSocket that presents a code once open; every text it hears, in order.
class Phone {
public:
    Phone(const QString &scheme, int port, const QString &code);
    // True once the relay's first answer is "paired".
    bool waitForPaired(int timeoutMs);

    QWebSocket socket;
    QStringList texts;
};

// A WebSocket from `from` that takes no role and never says a word after its upgrade, opened
// again as soon as the relay closes it, as an attacker holding slots would.
class RoleLessHolder {
public:
    RoleLessHolder(quint16 port, const QHostAddress &from);
    ~RoleLessHolder();
    bool upgraded() const { return m_upgraded; }
    // How often the relay has closed it.
    int cuts() const { return m_cuts; }

private:
    void open();
    void reopen();

    QTcpSocket m_socket;
    quint16 m_port;
    QHostAddress m_from;
    bool m_upgraded = false;
    bool m_reopening = false;
    bool m_ending = false;
    int m_cuts = 0;
};

} // namespace wendlark::test
