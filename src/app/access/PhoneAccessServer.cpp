/*
 * Runs the phone server on the local network and wires phones, whether local or relayed, to the
 * tabs. setPhoneOnNetwork either writes the preference or, when the value is unchanged, reapplies
 * it; applyPhoneOnNetwork then starts the RemoteServer or stops it with a farewell event.
 * installPhoneCallbacks gives RemoteServer and RelayClient the same handlers, which reach this
 * object through a QPointer and look up each tab by its UUID text. Sizes that phones report are
 * kept per phone object, and the widest one resizes the active tab while the desktop does not show
 * that tab.
 */
#include "access/PhoneAccess.h"

#include "access/PhoneTabs.h"

#include "models/PreferencesStore.h"
#include "models/TerminalSession.h"
#include "relay/RelayClient.h"
#include "remote/RemoteServer.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/SessionEventLog.h"
#include "remote/SessionInfo.h"
#include "remote/TerminalResizePayload.h"
#include "terminal/TerminalEngine.h"

#include <QPointer>
#include <QStringDecoder>

#include <algorithm>

namespace wendlark {

namespace {

// Decodes the whole chunk and keeps only the error flag; the stateless decoder carries nothing
// between calls, so each chunk is judged on its own.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Upper or lower case, with or without braces; nothing for text that is no UUID.
std::optional<QUuid> parseSessionID(const QString &text)
{
    // Text that does not parse comes back as the null UUID, which is refused here.
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

} // namespace

bool PhoneAccess::phoneOnNetwork() const
{
    return m_preferences.phoneOnNetwork();
}

void PhoneAccess::setPhoneOnNetwork(bool v)
{
    // The same switch rule as the relay: an unchanged value reapplies itself, so switching on
    // starts a server that is not running; a change goes through the store.
    if (v == phoneOnNetwork())
        applyPhoneOnNetwork();
    else
        m_preferences.setPhoneOnNetwork(v);
}

void PhoneAccess::applyPhoneOnNetwork()
{
    if (phoneOnNetwork()) {
        startRemoteServer();
        return;
    }
    // The pages connected are told why they lose the computer, so they stop trying again.
    std::optional<SessionEvent> farewell;
    // A farewell is built only when a server runs, since otherwise no page is there to tell.
    if (m_remoteServer)
        farewell = SessionEvent(m_eventLog->nextEventID(), EventType::PhoneAccessOff, QByteArray(),
                                SessionEvent::timestampNow());
    stopRemoteServer(farewell);
}

std::optional<int> PhoneAccess::startRemoteServer()
{
    if (!phoneOnNetwork())
        return std::nullopt;
    // An already running server republishes its port and is not restarted.
    if (m_remoteServer) {
        setRemotePort(m_remoteServer->port());
        return m_remoteServer->port();
    }
    RemoteServer::Options options;
    options.localAddress = m_env.localAddress;
    const int kept = m_preferences.remotePort();
    // A kept port of 0 means none is kept, as the displaced-port check below shows.
    options.port = quint16(kept);
    // Loopback only: the server listens on localhost and does not advertise itself.
    if (m_env.loopbackOnly) {
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.advertise = false;
    }
    auto *server = new RemoteServer(m_eventLog, m_preferences.remoteToken().toLatin1(), options, this);
    installPhoneCallbacks(server);
    const std::optional<int> port = server->start();
    // A server that never started is deleted at once and m_remoteServer stays null.
    if (!port) {
        delete server;
        return std::nullopt;
    }
    // Example: kept 8123 but the server got 8124 gives displaced 8123, and 8123 stays stored; kept
    // 0 and got 8124 gives displaced 0, and 8124 is stored.
    m_displacedPort = kept != 0 && *port != kept ? kept : 0;
    // A port taken by another program this time stays the one kept: the next start has it back
    // when it is free, so phones' bookmarks work again.
    if (!m_displacedPort)
        m_preferences.setRemotePort(*port);
    m_remoteServer = server;
    setRemotePort(*port);
    return port;
}

void PhoneAccess::stopRemoteServer(const std::optional<SessionEvent> &farewell)
{
    // m_remoteServer is cleared before stop runs, so nothing reached from stop sees a server that
    // is going away.
    if (RemoteServer *server = std::exchange(m_remoteServer, nullptr)) {
        server->stop(farewell);
        server->deleteLater();
    }
    // Pacers for every tab are dropped, so the next change of each tab starts with a fresh
    // ScreenPacer.
    m_screenPacing.clear();
    m_displacedPort = 0;
    setRemotePort(0);
}

std::optional<QString> PhoneAccess::remoteServerURL() const
{
    // A port below 1 means no server runs; without a localAddress function no link can be built.
    if (m_remotePort < 1 || !m_env.localAddress)
        return std::nullopt;
    const std::optional<QString> address = m_env.localAddress();
    if (!address)
        return std::nullopt;
    // A running server was started with the stored token, so this makes none.
    return QStringLiteral("http://%1:%2/?t=%3")
        .arg(*address)
        .arg(m_remotePort)
        .arg(m_preferences.remoteToken());
}

// The tab being closed is left out, so the list phones get no longer names it.
QList<SessionInfo> PhoneAccess::sessionInfoList(const TerminalSession *leaving) const
{
    QList<SessionInfo> list;
    const TerminalSession *active = m_tabs.activeSession();
    for (const TerminalSession *session : m_tabs.sessions()) {
        if (session != leaving)
            list.append(sessionInfo(*session, session == active));
    }
    return list;
}

template<typename Transport>
void PhoneAccess::installPhoneCallbacks(Transport *server)
{
    // The transports run the callbacks on this thread, one message at a time; each still checks
    // that the state is there.
    const QPointer<PhoneAccess> weak(this);
    // Typed input with no tab named goes to the desktop's active tab.
    server->setOnTerminalInput([weak](const QByteArray &bytes) {
        if (weak)
            weak->typeFromPhone(weak->m_tabs.activeSession(), bytes);
    });
    // The sender object is passed on so each phone's size is kept apart and dropped when that
    // phone goes.
    server->setOnTerminalResize([weak](const QObject *phone, const QByteArray &payload) {
        if (weak)
            weak->resizeFromPhone(phone, payload);
    });
    server->setOnCreateSession([weak]() -> std::optional<SessionCreatedPayload> {
        if (!weak)
            return std::nullopt;
        TerminalSession *session = weak->m_tabs.createSession();
        return SessionCreatedPayload{session->idText(), session->title()};
    });
    server->setOnSwitchSession([weak](const QString &text) {
        if (!weak)
            return;
        const auto id = parseSessionID(text);
        if (id && weak->m_tabs.session(*id))
            weak->m_tabs.switchToSession(*id);
    });
    // Only a tab whose shell ended: a phone never closes a running program without the
    // desktop's question.
    server->setOnCloseSession([weak](const QString &text) {
        // A missing PhoneAccess, text that is no UUID or an unknown tab each leave the tab open.
        const auto id = weak ? parseSessionID(text) : std::nullopt;
        const TerminalSession *tab = id ? weak->m_tabs.session(*id) : nullptr;
        if (tab && tab->status() == SessionStatus::dead)
            weak->m_tabs.closeSession(*id);
    });
    server->setOnRestartSession([weak](const QString &text) {
        const auto id = weak ? parseSessionID(text) : std::nullopt;
        TerminalSession *tab = id ? weak->m_tabs.session(*id) : nullptr;
        if (tab && tab->status() == SessionStatus::dead)
            tab->restart();
    });
    server->setOnGetSessions([weak]() -> QList<SessionInfo> {
        return weak ? weak->sessionInfoList() : QList<SessionInfo>();
    });
    // False is returned only when the text names no existing tab.
    server->setOnSendInputToSession([weak](const QString &text, const QByteArray &bytes) {
        if (!weak)
            return true;
        const auto id = parseSessionID(text);
        TerminalSession *tab = id ? weak->m_tabs.session(*id) : nullptr;
        if (!tab)
            return false;
        weak->typeFromPhone(tab, bytes);
        return true;
    });
    server->setOnGetScreen([weak](const QString &text) -> std::optional<SessionEvent> {
        const auto id = weak ? parseSessionID(text) : std::nullopt;
        const TerminalSession *tab = id ? weak->m_tabs.session(*id) : nullptr;
        if (!tab)
            return std::nullopt;
        return weak->currentScreen(*tab);
    });
    server->setOnGetHistory(
        [weak](const QString &text, const QByteArray &request) -> std::optional<SessionEvent> {
            const auto id = weak ? parseSessionID(text) : std::nullopt;
            const TerminalSession *tab = id ? weak->m_tabs.session(*id) : nullptr;
            if (!tab)
                return std::nullopt;
            return weak->historyEvent(*tab, request);
        });
}

// The template is defined only in this file, so these instantiations provide the two transports
// used elsewhere.
template void PhoneAccess::installPhoneCallbacks(RemoteServer *);
template void PhoneAccess::installPhoneCallbacks(RelayClient *);

void PhoneAccess::typeFromPhone(TerminalSession *target, const QByteArray &bytes)
{
    // Input is dropped for no tab, bytes that are not whole UTF-8, or a tab whose process has not
    // started.
    if (!target || !isValidUtf8(bytes) || !target->processStarted())
        return;
    // The question it answers stays until the program takes the answer (questionTaken): a lost
    // answer leaves the banner up.
    target->sendInput(bytes);
}

void PhoneAccess::resizeFromPhone(const QObject *phone, const QByteArray &payload)
{
    const auto size = TerminalResizePayload::decode(payload);
    // Out-of-range sizes are ignored whole rather than clamped.
    if (!size || size->cols < 1 || size->cols > maxRemoteColumns || size->rows < 1
        || size->rows > maxRemoteRows)
        return;
    // The size decides the page's font, not the screens' width: they keep the tabs' own, which
    // is the phone's only where phones are the tab's only viewers.
    if (!m_phoneSizes.contains(phone)) {
        // Connected once per phone: when it is destroyed, its size is forgotten and the tab is
        // fitted to the phones that remain.
        connect(phone, &QObject::destroyed, this, [this, phone] {
            m_phoneSizes.remove(phone);
            fitPhoneTab();
        });
    }
    // Each dimension is raised to at least the tab's minimum start size.
    m_phoneSizes.insert(
        phone, TerminalGridSize{std::max(int(size->cols), TerminalSession::minimumStartSize.columns),
                                std::max(int(size->rows), TerminalSession::minimumStartSize.rows)});
    fitPhoneTab();
    showScreensToPhones();
}

// Most columns wins and rows break ties: 80x24 and 80x30 give 80x30, and 100x20 beats both.
std::optional<TerminalGridSize> PhoneAccess::widestPhone() const
{
    std::optional<TerminalGridSize> widest;
    for (const TerminalGridSize &size : m_phoneSizes) {
        if (!widest || size.columns > widest->columns
            || (size.columns == widest->columns && size.rows > widest->rows))
            widest = size;
    }
    return widest;
}

void PhoneAccess::fitPhoneTab()
{
    TerminalSession *tab = m_tabs.activeSession();
    const std::optional<TerminalGridSize> size = widestPhone();
    // The tab is resized only while phones are the only viewers; when the desktop shows it, its
    // size stays.
    if (!size || !tab || !phoneWatching() || m_tabs.desktopShows(*tab))
        return;
    tab->engine().resize(size->columns, size->rows);
}

} // namespace wendlark
