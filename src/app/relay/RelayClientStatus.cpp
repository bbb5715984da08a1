/*
 * Prints a status as its kind's name alone; the state saver restores the stream's spacing once the
 * returned stream has been written to.
 */
#include "relay/RelayClientStatus.h"

namespace wendlark {

QDebug operator<<(QDebug debug, const RelayClientStatus &status)
{
    QDebugStateSaver saver(debug);
    switch (status.kind()) {
    case RelayClientStatus::Kind::registered: return debug.nospace() << "registered";
    case RelayClientStatus::Kind::disconnected: return debug.nospace() << "disconnected";
    case RelayClientStatus::Kind::connecting: return debug.nospace() << "connecting";
    case RelayClientStatus::Kind::paired: return debug.nospace() << "paired";
    }
    // Reached only for a value outside the four kinds; the stream comes back with nothing written.
    return debug;
}

} // namespace wendlark
