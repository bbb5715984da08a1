#pragma once

#include "geometry/ScreenRect.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace wendlark {

// The screens as the panel's rules see them, in screen space, in the desktop's list order, with
// the main screen marked. A snapshot: the application delegate builds one from QGuiApplication's
// screens when it needs one, and tests build their own.
class ScreenLayout {
public:
    struct Screen {
        ScreenRect frame;
        ScreenRect visibleFrame;
        // The monitor's name as the window system gives it (an output's, or one set by xrandr);
        // empty where it gives none.
        QString name{};

        friend bool operator==(const Screen &, const Screen &) = default;
    };

    ScreenLayout() = default;
    // `mainIndex` outside the list means there is no main screen.
    ScreenLayout(QList<Screen> screens, qsizetype mainIndex);

    const QList<Screen> &screens() const { return m_screens; }
    bool isEmpty() const { return m_screens.isEmpty(); }

    // The main screen, else the first; empty without screens.
    std::optional<Screen> mainOrFirst() const;

    // The first screen whose frame contains the point (minimum edges in, maximum edges out), else
    // the main screen, else the first: a stored position on a screen that is gone lands on the
    // main screen.
    std::optional<Screen> screenContaining(QPointF point) const;

    // The screen the panel is on: the first whose frame intersects the panel's, with the same
    // fallbacks.
    std::optional<Screen> screenIntersecting(const ScreenRect &panelFrame) const;

    // The origin of a frame of `size` kept inside the visible frame of the screen that holds
    // `origin`. Without screens the origin is returned unchanged.
    QPointF clampToContainingScreen(QPointF origin, QSizeF size) const;

    // A frame of `size` at `origin` kept inside the visible frame of the screen that holds
    // `origin`: no larger than that frame on either axis, then moved inside it. Without screens
    // the frame is returned unchanged.
    ScreenRect keepOnContainingScreen(QPointF origin, QSizeF size) const;

    // The screen named `name`; none when no screen has that name (or the name is empty).
    std::optional<Screen> screenNamed(const QString &name) const;

    // The screen that is `screen` (the same name, or for unnamed screens the same frame); else
    // the screen whose frame's centre lies nearest to its centre. Empty without screens.
    std::optional<Screen> sameOrNearest(const Screen &screen) const;

    // Where an expanding panel goes: its stored frame kept on screen, moved to the pointer when it
    // does not hold it, and kept on screen again (which may pull it off the pointer again).
    QPointF expandedOrigin(QPointF storedOrigin, QSizeF size, QPointF pointer) const;

private:
    QList<Screen> m_screens;
    qsizetype m_mainIndex = -1;
};

} // namespace wendlark
