#pragma once

#include "models/TerminalCellSize.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace wendlark {

// One stored tab. The list of them is kept under "Wendlark.sessionSnapshots" as one compact JSON
// array, in tab order.
struct SessionSnapshot {
    // The tab's own id, kept so the ids given out (command line, phones) stay valid after a
    // restart; none in files of earlier builds.
    std::optional<QUuid> id{};
    QString title{};
    std::optional<QString> directory{};
    // The daemon session the tab was attached to, so that the next start adopts it into this tab.
    std::optional<QString> daemonSessionID{};
    bool isCustomTitle = false;
    bool isActive = false;
    // The size the tab's shell last had, so the tab starts at it before any view shows it.
    std::optional<TerminalGridSize> gridSize{};
    // Every question the tab showed had been seen; files of earlier builds count as seen.
    bool questionsSeen = true;

    static QByteArray encodeList(const QList<SessionSnapshot> &snapshots);
    // Empty when the value is not an array of objects that each have a text "title".
    static std::optional<QList<SessionSnapshot>> decodeList(const QByteArray &json);

    friend bool operator==(const SessionSnapshot &, const SessionSnapshot &) = default;
};

} // namespace wendlark
