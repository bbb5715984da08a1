/*
 * Answers which screen of a snapshot a point or frame belongs to, and keeps panel frames inside
 * that screen's visible frame. screenContaining and screenIntersecting scan the list in order and
 * fall back to mainOrFirst, so they return a screen whenever the list is not empty. The clamping
 * methods build on screenContaining and leave the arithmetic to PanelGeometry. The object's only
 * state is the list and the main index, both fixed at construction.
 */
#include "geometry/ScreenLayout.h"

#include "geometry/PanelGeometry.h"

#include <algorithm>

namespace wendlark {

ScreenLayout::ScreenLayout(QList<Screen> screens, qsizetype mainIndex)
    : m_screens(std::move(screens))
    , m_mainIndex(mainIndex)
{
}

std::optional<ScreenLayout::Screen> ScreenLayout::mainOrFirst() const
{
    // A negative index (the default -1 included) or one past the end skips to the first screen.
    if (m_mainIndex >= 0 && m_mainIndex < m_screens.size())
        return m_screens.at(m_mainIndex);
    if (!m_screens.isEmpty())
        return m_screens.first();
    return std::nullopt;
}

std::optional<ScreenLayout::Screen> ScreenLayout::screenContaining(QPointF point) const
{
    for (const Screen &screen : m_screens) {
        if (screen.frame.contains(point))
            return screen;
    }
    // A point in a gap between monitors, or on a screen that is gone, ends up on the main screen.
    return mainOrFirst();
}

std::optional<ScreenLayout::Screen> ScreenLayout::screenIntersecting(const ScreenRect &frame) const
{
    for (const Screen &screen : m_screens) {
        if (screen.frame.intersects(frame))
            return screen;
    }
    return mainOrFirst();
}

QPointF ScreenLayout::clampToContainingScreen(QPointF origin, QSizeF size) const
{
    const std::optional<Screen> screen = screenContaining(origin);
    // Reached only with an empty list, since screenContaining otherwise falls back to the main or
    // first screen.
    if (!screen)
        return origin;
    return PanelGeometry::clampOrigin(origin, size, screen->visibleFrame);
}

ScreenRect ScreenLayout::keepOnContainingScreen(QPointF origin, QSizeF size) const
{
    const std::optional<Screen> screen = screenContaining(origin);
    if (!screen)
        return ScreenRect(origin, size);
    const ScreenRect &visible = screen->visibleFrame;
    // A frame 900 high on a visible frame 800 high is cut to 800 before its origin is clamped, so
    // the result is never larger than the visible frame on either axis.
    const QSizeF fitted(std::min(size.width(), visible.width()),
                        std::min(size.height(), visible.height()));
    return ScreenRect(PanelGeometry::clampOrigin(origin, fitted, visible), fitted);
}

std::optional<ScreenLayout::Screen> ScreenLayout::screenNamed(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    for (const Screen &screen : m_screens) {
        if (screen.name == name)
            return screen;
    }
    return std::nullopt;
}

std::optional<ScreenLayout::Screen> ScreenLayout::sameOrNearest(const Screen &wanted) const
{
    const auto same = std::find_if(m_screens.cbegin(), m_screens.cend(), [&](const Screen &s) {
        // Named screens match by name alone, so a monitor that moved or changed resolution is
        // still found. Unnamed ones match only an unnamed screen with an equal frame.
        return wanted.name.isEmpty() ? s.name.isEmpty() && s.frame == wanted.frame
                                     : s.name == wanted.name;
    });
    if (same != m_screens.cend())
        return *same;
    // The squared distance between centres orders screens just as the distance would, so no square
    // root is taken.
    const auto distance = [&](const Screen &s) {
        const double dx = s.frame.midX() - wanted.frame.midX();
        const double dy = s.frame.midY() - wanted.frame.midY();
        return dx * dx + dy * dy;
    };
    // On a tie min_element keeps the earlier screen, so list order decides.
    const auto nearest = std::min_element(m_screens.cbegin(), m_screens.cend(),
                                          [&](const Screen &a, const Screen &b) {
        return distance(a) < distance(b);
    });
    // Only an empty list gets here.
    if (nearest == m_screens.cend())
        return std::nullopt;
    return *nearest;
}

QPointF ScreenLayout::expandedOrigin(QPointF storedOrigin, QSizeF size, QPointF pointer) const
{
    const QPointF kept = clampToContainingScreen(storedOrigin, size);
    // A stored frame that still covers the pointer after clamping is used as it is.
    if (ScreenRect(kept, size).contains(pointer))
        return kept;
    // Kept on the pointer's screen, not on the one its corner lands on: placed around a pointer
    // near the left edge of a monitor, the corner lies on the monitor beside it, and a panel
    // clamped there would open away from the pointer.
    const QPointF around = PanelGeometry::originAroundPointer(kept, size, pointer);
    const std::optional<Screen> screen = screenContaining(pointer);
    // Without screens the pointer-centred origin is returned unclamped.
    return screen ? PanelGeometry::clampOrigin(around, size, screen->visibleFrame) : around;
}

} // namespace wendlark
