#include "platform/KdeShortcutRegistry.h"

#include "platform/X11Keysym.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace wendlark::KdeShortcutRegistry {

namespace {

Q_LOGGING_CATEGORY(lcRegistry, "com.wendlark.KdeShortcutRegistry", QtInfoMsg)

} // namespace

bool isKde()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QStringLiteral("KDE"));
}

int keyCode(const HotKey::Chord &chord)
{
    const int key = X11Keysym::qtKey(chord.keysym);
    if (key == 0)
        return 0;
    return QKeyCombination(HotKey::qtModifiers(chord.modifiers), Qt::Key(key)).toCombined();
}

void setKey(const QString &component, const QString &action, const HotKey::Chord &chord)
{
    const int code = keyCode(chord);
    if (code == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setForeignShortcut"));
    // The action by its component and name, each with its display name, as the registry names it.
    call << QStringList{component, action, component, QString()}
         << QVariant::fromValue(QList<int>{code});
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError())
            qCWarning(lcRegistry, "KDE's shortcut registry did not take the hot key: %s",
                      qUtf8Printable(reply.error().message()));
        watcher->deleteLater();
    });
}

} // namespace wendlark::KdeShortcutRegistry
