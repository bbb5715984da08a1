#include "platform/PortalHotKey.h"

#include "platform/X11Support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <utility>

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcPortal, "com.wendlark.PortalHotKey", QtInfoMsg)

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The Request's response codes.
constexpr uint responseSuccess = 0;
constexpr uint responseCancelled = 1;

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PortalHotKey::Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalHotKey::Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

// One request's answer: the portal answers a call later, as a signal of an object of its own.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    PortalRequest(std::function<void(uint, const QVariantMap &)> answer, QObject *parent)
        : QObject(parent)
        , m_answer(std::move(answer))
    {
    }

public slots:
    void onResponse(uint response, const QVariantMap &results)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_answer(response, results);
        deleteLater();
    }

private:
    std::function<void(uint, const QVariantMap &)> m_answer;
    bool m_answered = false;
};

} // namespace

// The portal's signals, read from their messages: the session's path and the shortcuts come as
// their D-Bus types.
class PortalHotKey::Listener : public QObject {
    Q_OBJECT

public:
    explicit Listener(PortalHotKey *hotKey) : QObject(hotKey), m_hotKey(hotKey) {}

public slots:
    void onActivated(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() >= 2)
            m_hotKey->handleActivated(arguments.at(0).value<QDBusObjectPath>().path(),
                                      arguments.at(1).toString());
    }
    void onShortcutsChanged(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() >= 2)
            m_hotKey->handleShortcutsChanged(arguments.at(0).value<QDBusObjectPath>().path(),
                                             qdbus_cast<QList<Shortcut>>(arguments.at(1)));
    }

private:
    PortalHotKey *m_hotKey;
};

PortalHotKey::PortalHotKey(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::make_unique<QDBusConnection>(bus))
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    auto *listener = new Listener(this);
    m_bus->connect(QString(), portalPath, shortcutsInterface, QStringLiteral("Activated"), listener,
                   SLOT(onActivated(QDBusMessage)));
    m_bus->connect(QString(), portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"),
                   listener, SLOT(onShortcutsChanged(QDBusMessage)));
}

PortalHotKey::~PortalHotKey() = default;

PortalHotKey *PortalHotKey::onSessionBus(QObject *parent)
{
    return new PortalHotKey(QDBusConnection::sessionBus(), parent);
}

QString PortalHotKey::preferredTrigger(const HotKey::Chord &chord)
{
    const char *name = XKeysymToString(chord.keysym);
    if (!name)
        return QString();
    QString text;
    if (chord.modifiers & HotKey::controlMask)
        text += QStringLiteral("CTRL+");
    if (chord.modifiers & HotKey::mod1Mask)
        text += QStringLiteral("ALT+");
    if (chord.modifiers & HotKey::shiftMask)
        text += QStringLiteral("SHIFT+");
    if (chord.modifiers & HotKey::mod4Mask)
        text += QStringLiteral("LOGO+");
    return text + QString::fromLatin1(name);
}

void PortalHotKey::bind(const HotKey::Chord &chord)
{
    m_preferred = preferredTrigger(chord);
    m_bindPending = true;
    openSession();
}

void PortalHotKey::start(const HotKey::Chord &chord, const QString &boundBefore)
{
    m_preferred = preferredTrigger(chord);
    m_bindPending = m_preferred.isEmpty() || m_preferred != boundBefore;
    if (!m_bindPending)
        m_boundPreferred = boundBefore;
    openSession();
}

void PortalHotKey::openSession()
{
    if (!m_session.isEmpty())
        sendPendingBind();
    else if (!m_creating)
        createSession();
}

void PortalHotKey::sendPendingBind()
{
    if (std::exchange(m_bindPending, false))
        sendBind();
}

void PortalHotKey::request(const QString &method, QList<QVariant> arguments, Answer answer)
{
    // The request's object path follows from our name on the bus and the token, so its answer
    // is listened for before the call is made and cannot come first.
    const QString token = QStringLiteral("wendlark%1").arg(++m_tokens);
    QString sender = m_bus->baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    auto *pending = new PortalRequest(std::move(answer), this);
    m_bus->connect(QString(), path, requestInterface, QStringLiteral("Response"), pending,
                   SLOT(onResponse(uint, QVariantMap)));
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface,
                                                       method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), pending);
    connect(watcher, &QDBusPendingCallWatcher::finished, pending, [pending, watcher, method] {
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCWarning(lcPortal, "The shortcuts portal refused %s: %s", qUtf8Printable(method),
                      qUtf8Printable(reply.error().message()));
            pending->onResponse(responseCancelled + 1, {});
        }
    });
}

void PortalHotKey::createSession()
{
    m_creating = true;
    // Plasma 5.27's portal registers a session's shortcuts only from these options (the
    // interface's first form) and its BindShortcuts lists them; later portals ignore the option.
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), QString::fromLatin1(sessionToken)},
        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts())}};
    request(QStringLiteral("CreateSession"), {options},
            [this](uint response, const QVariantMap &results) {
        m_creating = false;
        // A string in the interface's text, an object path from some portals.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                         : handle.toString();
        if (response != responseSuccess || m_session.isEmpty()) {
            m_session.clear();
            m_bindPending = false;
            emit refused(QStringLiteral("The shortcuts portal opened no session"));
            return;
        }
        sendPendingBind();
    });
}

QList<PortalHotKey::Shortcut> PortalHotKey::shortcuts() const
{
    return {{QString::fromLatin1(shortcutId),
             {{QStringLiteral("description"), QStringLiteral("Open or close the Wendlark panel")},
              {QStringLiteral("preferred_trigger"), m_preferred}}}};
}

void PortalHotKey::sendBind()
{
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts()),
             QString(), QVariantMap()},
            [this, preferred = m_preferred](uint response, const QVariantMap &results) {
        if (response != responseSuccess) {
            emit refused(response == responseCancelled
                             ? QStringLiteral("The shortcut was not confirmed")
                             : QStringLiteral("The shortcuts portal could not bind it"));
            return;
        }
        QList<Shortcut> bound;
        results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> bound;
        m_boundPreferred = preferred;
        takeTrigger(bound, false);
    });
}

void PortalHotKey::takeTrigger(const QList<Shortcut> &shortcuts, bool changed)
{
    for (const Shortcut &shortcut : shortcuts) {
        if (shortcut.id != QLatin1String(shortcutId))
            continue;
        m_trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        qCInfo(lcPortal, "The shortcuts portal binds the hot key to \"%s\"", qUtf8Printable(m_trigger));
        if (changed)
            emit triggerChanged(m_trigger);
        else
            emit bound(m_trigger);
        return;
    }
    if (!changed)
        emit refused(QStringLiteral("The shortcuts portal bound no shortcut"));
}

void PortalHotKey::handleActivated(const QString &session, const QString &id)
{
    if (session == m_session && id == QLatin1String(shortcutId))
        emit activated();
}

void PortalHotKey::handleShortcutsChanged(const QString &session, const QList<Shortcut> &shortcuts)
{
    if (session == m_session)
        takeTrigger(shortcuts, true);
}

} // namespace wendlark

#include "PortalHotKey.moc"
