#pragma once

#include <QObject>

#include <memory>

namespace wendlark {

// Control with the backtick key, wherever the keyboard is: a passive grab on the root window, so
// the server hands the key to us alone and neither the application that has the keyboard nor a
// terminal of ours receives it. Lock and NumLock do not matter; a held key's repeats do not
// toggle again. Only this one key is grabbed. Where another program holds the key already, or
// there is no X11 display, it logs once and never fires.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    explicit GlobalHotKey(QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Whether the key is grabbed (false without X11, when another program holds it, or after
    // release()).
    bool isActive() const;

    // Gives the key back to the server, as at exit: from then on it goes where the keyboard is.
    void release();

signals:
    void activated();

private:
    struct Private;
    void readEvents();

    std::unique_ptr<Private> d;
};

} // namespace wendlark
