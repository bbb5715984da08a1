#pragma once

#include <QtGlobal>

class QWindow;

namespace wendlark {

// Gives the keyboard back to the application that had it before the panel took it, so that typing
// after a collapse never reaches a hidden terminal: on X11 a window keeps the keyboard until
// someone moves it, even once it refuses focus. Without an X11 display it does nothing (the
// X11Window calls it makes log once).
class KeyboardHandback {
public:
    // Notes the window that has the keyboard now, unless it is one of ours: then the earlier note
    // stays, so expanding twice still remembers the other application.
    void remember();

    // remember(), then makes `window` active (it must accept focus).
    void takeKeyboard(QWindow *window);

    // When one of our windows has the keyboard, gives it to the noted window, or, when that one
    // is gone, to the topmost other window, or else to nobody. Forgets the note. When another
    // application has taken the keyboard meanwhile, it keeps it.
    void handBack();

private:
    quint64 m_previous = 0;
};

} // namespace wendlark
