#pragma once

#include "base/LarkStateTypes.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QtGlobal>

// The pill's status capsule: which colour summarises the tabs, and the numbers of its shape and of
// its breathing while a tab waits for the user.
namespace wendlark::PillStatus {
Q_NAMESPACE

enum class Kind {
    attention, // a tab waits for the user; the capsule breathes
    live,
    idle, // all idle or dead, or no tabs at all
};
Q_ENUM_NS(Kind)

// From the tabs' effective statuses (an acknowledged attn already counts as live): attention
// before live before everything else, so a dead tab never colours the pill by itself.
Kind kindOf(const QList<SessionStatus> &effectiveStatuses);

inline constexpr double capsuleThickness = 6;
inline constexpr double capsuleLength = 16;
// From the capsule to the pill's bottom end (side edges) or trailing end (top and bottom edges).
inline constexpr double capsuleInset = 6;
inline constexpr double dimmedOpacity = 0.35;
inline constexpr qint64 breathMs = 2000; // one way; the breathing reverses forever

// Along the pill: upright on the side edges, lying on the top and bottom edges.
QSizeF capsuleSize(ScreenEdge edge);

// At rest: dimmed while the pulse runs for an attention colour, else full.
double capsuleOpacity(Kind kind, bool pulse);

// The breathing's opacity, `elapsedMs` after the pulse began: from full down to dimmed with
// ease-in-out over breathMs, back up over the next, and so on.
double breathingOpacity(qint64 elapsedMs);

} // namespace wendlark::PillStatus
