#pragma once

#include <QObject>

#include <memory>

namespace wendlark {

// Every key-down of the core keyboard, wherever it goes, read as XInput2 raw events on the root
// window over a connection of its own. Raw events carry neither modifier state nor the window they
// go to, and asking the server when a key is read would answer for a later moment (xdotool
// presses and releases Control before a busy reader gets to the key between). So the listener
// keeps its own record of the modifier keys held and of the keyboard group, in the order the
// server saw them, and of the active window, read again at each change notice that arrives
// between the keys (X11 does not say what the property held at the time of the notice). The
// source of the global key monitor; it never logs key data.
class RawKeyListener : public QObject {
    Q_OBJECT

public:
    struct Key {
        unsigned state = 0; // core modifier bits of the modifier keys held (HotKey's numbers)
        Qt::KeyboardModifiers modifiers;
        quint32 keysym = 0; // at the level the held Shift selects, in the current group
        quint32 baseKeysym = 0; // without modifiers, in the current group
        bool toOtherApplication = false; // none of our windows has the keyboard
    };

    // Starts listening at once; isListening() tells whether that worked (it needs X11 with
    // XInput 2.2).
    explicit RawKeyListener(QObject *parent = nullptr);
    ~RawKeyListener() override;

    bool isListening() const;

signals:
    void keyPressed(const wendlark::RawKeyListener::Key &key);

private:
    struct Private;
    void readEvents();

    std::unique_ptr<Private> d;
};

} // namespace wendlark
