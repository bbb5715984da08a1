#pragma once

#include "geometry/ScreenRect.h"

#include <QByteArray>
#include <QTest>

namespace wendlark {

// QTest finds this by argument-dependent lookup for its failure messages.
inline char *toString(const ScreenRect &r)
{
    return qstrdup(QByteArray("ScreenRect(" + QByteArray::number(r.minX()) + ", "
                              + QByteArray::number(r.minY()) + ", " + QByteArray::number(r.width())
                              + " x " + QByteArray::number(r.height()) + ")")
                       .constData());
}

} // namespace wendlark
