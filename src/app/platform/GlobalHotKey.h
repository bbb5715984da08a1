#pragma once

#include "platform/RawKeyListener.h"

#include <QObject>

#include <memory>

namespace wendlark {

// Control with the backtick key, pressed while another application has the keyboard. While one of
// our windows has it, the combination is an ordinary key for that window and this stays silent.
// The key is observed, not grabbed: the other application receives it as well, and no other
// program's grab can take it from us. Lock and NumLock do not matter; a held key's repeats do not
// toggle again. Without an X11 display it logs once and never fires.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    explicit GlobalHotKey(QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Whether the key is being observed (false without X11).
    bool isActive() const;

signals:
    void activated();

private:
    void handleKey(const RawKeyListener::Key &key);

    std::unique_ptr<RawKeyListener> m_listener;
};

} // namespace wendlark
