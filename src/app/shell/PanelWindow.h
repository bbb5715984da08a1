#pragma once

#include "geometry/ScreenRect.h"

namespace wendlark {

// What the docking rules need of the panel window, in screen space (bottom-left origin, y up).
// WendlarkPanel is the real one; tests give a fake.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    // The frame last given to setFrame: our own record. On X11 the window system reports a frame
    // change later than it happens, so the window's own idea of its frame may still be an old one.
    virtual ScreenRect frame() const = 0;
    // At once, without animation.
    virtual void setFrame(const ScreenRect &frame) = 0;
    // An ignoring window lets clicks and pointer moves through to whatever lies beneath.
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Takes the keyboard, without activating the rest of the application.
    virtual void makeKey() = 0;
    // Gives the keyboard back to whoever had it before; the window refuses it from then on.
    virtual void resignKey() = 0;
};

} // namespace wendlark
