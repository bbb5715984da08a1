#include "platform/GlobalHotKey.h"

#include "base/HotKey.h"
#include "platform/RawKeyListener.h"

#include <QLoggingCategory>

#include "platform/X11Support.h"

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcHotKey, "com.wendlark.GlobalHotKey", QtInfoMsg)

bool loggedNoDisplay = false;

} // namespace

GlobalHotKey::GlobalHotKey(QObject *parent) : QObject(parent)
{
    if (!X11Support::displayOrLogOnce(loggedNoDisplay, lcHotKey(),
                                      "No X11 display: the global hot key is off"))
        return;
    m_listener = std::make_unique<RawKeyListener>(this);
    if (!m_listener->isListening()) {
        qCWarning(lcHotKey, "XInput 2.1 is not available: the global hot key is off");
        m_listener.reset();
        return;
    }
    connect(m_listener.get(), &RawKeyListener::keyDown, this, &GlobalHotKey::handleKey);
}

GlobalHotKey::~GlobalHotKey() = default;

void GlobalHotKey::handleKey(const RawKeyListener::Key &key)
{
    if (key.toOtherApplication && key.isBacktickKey && !key.isRepeat
        && HotKey::modifiersMatch(key.state))
        emit activated();
}

bool GlobalHotKey::isActive() const
{
    return m_listener != nullptr;
}

} // namespace wendlark
