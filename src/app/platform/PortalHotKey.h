#pragma once

#include "base/HotKey.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDBusArgument;
class QDBusConnection;

namespace wendlark {

// The hot key through the desktop portal's GlobalShortcuts interface (KDE Plasma's portal): a
// session of the portal holds our one shortcut, bound with the user's chord as its preferred
// trigger. The portal may ask the user to confirm it; it answers with the trigger it bound,
// reports every press, and says when the user gives the shortcut another trigger in the desktop's
// own settings. Speaks only the interface's documented D-Bus calls, on the bus it is given.
class PortalHotKey : public QObject {
    Q_OBJECT

public:
    // The shortcut's id within our session; the portal shows its description.
    static constexpr char shortcutId[] = "toggle-panel";
    // The token of our portal session; KDE's portal names the component of our shortcuts after
    // it where it knows no application id (ours runs without a sandbox).
    static constexpr char sessionToken[] = "wendlark";

    // One shortcut as the interface carries it: an id and its properties.
    struct Shortcut {
        QString id;
        QVariantMap properties;
    };

    explicit PortalHotKey(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalHotKey() override;
    // One on the session's bus.
    static PortalHotKey *onSessionBus(QObject *parent);

    // Binds `chord` as the shortcut's preferred trigger, opening the portal's session first when
    // there is none yet; again after the user records another chord.
    void bind(const HotKey::Chord &chord);
    // At a start: opens the portal's session for `chord`, and binds it only when `boundBefore`
    // (the preferred trigger an earlier start bound, boundPreferredTrigger) is not the chord's.
    // The session's shortcut keeps the trigger the portal bound then; binding again would have
    // KDE's portal open its shortcut settings at every start.
    void start(const HotKey::Chord &chord, const QString &boundBefore);
    // The trigger in the portal's own notation: "CTRL+grave", "LOGO+SHIFT+F5"; empty
    // for a keysym without a name.
    static QString preferredTrigger(const HotKey::Chord &chord);

    // How the portal describes the trigger bound now; empty before it confirmed one.
    QString trigger() const { return m_trigger; }
    // The preferred trigger (in the portal's notation) of the binding the portal confirmed last,
    // or the one start took as bound; empty before either.
    QString boundPreferredTrigger() const { return m_boundPreferred; }

signals:
    // The portal bound the shortcut (the user confirmed it where the portal asks).
    void bound(const QString &trigger);
    // The portal would not bind it: the user declined, or the portal failed. Said once per bind.
    void refused(const QString &reason);
    // The user pressed the trigger.
    void activated();
    // The user gave the shortcut another trigger in the desktop's settings.
    void triggerChanged(const QString &trigger);

private:
    class Listener;
    friend class Listener;

    using Answer = std::function<void(uint response, const QVariantMap &results)>;
    // Calls `method` with `arguments`, whose options (the last) get a handle token, and hands the
    // request's response to `answer`.
    void request(const QString &method, QList<QVariant> arguments, Answer answer);
    void openSession();
    void createSession();
    void sendPendingBind();
    // Our one shortcut with the preferred trigger.
    QList<Shortcut> shortcuts() const;
    void sendBind();
    void takeTrigger(const QList<Shortcut> &shortcuts, bool changed);
    void handleActivated(const QString &session, const QString &id);
    void handleShortcutsChanged(const QString &session, const QList<Shortcut> &shortcuts);

    std::unique_ptr<QDBusConnection> m_bus;
    QString m_session;
    bool m_creating = false;
    // A binding waits for the session being opened.
    bool m_bindPending = false;
    QString m_preferred;
    QString m_boundPreferred;
    QString m_trigger;
    int m_tokens = 0;
};

// The shortcut's D-Bus form, (sa{sv}).
QDBusArgument &operator<<(QDBusArgument &argument, const PortalHotKey::Shortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalHotKey::Shortcut &shortcut);

} // namespace wendlark

Q_DECLARE_METATYPE(wendlark::PortalHotKey::Shortcut)
