#pragma once

#include "base/ShortcutTable.h"

#include <QObject>

#include <memory>

namespace wendlark {

class RawKeyListener;

// Key-downs sent to other applications, for the panel's shortcuts that repeat there while it is
// expanded. Observed only while enabled (the delegate enables it while the panel is expanded and
// another application is active), and never the keys our own windows receive. The other
// application receives every key as well. Keys alone of Shift, Control, Alt or Super are no
// key-down. Without an X11 display it logs once and reports nothing.
class GlobalKeyMonitor : public QObject {
    Q_OBJECT

public:
    explicit GlobalKeyMonitor(QObject *parent = nullptr);
    ~GlobalKeyMonitor() override;

    void setEnabled(bool enabled);
    bool isEnabled() const;

signals:
    // The key as Qt would report it (the shifted symbol with Shift), the modifiers held, and the
    // key the same physical key gives without modifiers in the current layout.
    void keyPressed(wendlark::ShortcutTable::KeyPress press);

private:
    std::unique_ptr<RawKeyListener> m_listener;
};

} // namespace wendlark
