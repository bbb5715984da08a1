/*
 * Gives ScreenRect a QDebug form that prints origin then size, such as ScreenRect(10, 20, 300 x
 * 40).
 */
#include "geometry/ScreenRect.h"

#include <QDebug>

namespace wendlark {

QDebug operator<<(QDebug debug, const ScreenRect &rect)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ScreenRect(" << rect.minX() << ", " << rect.minY() << ", " << rect.width()
                    << " x " << rect.height() << ")";
    return debug;
}

} // namespace wendlark
