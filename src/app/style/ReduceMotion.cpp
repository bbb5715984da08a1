/*
 * Reads WENDLARK_REDUCE_MOTION; only the exact value "1" turns reduced motion on.
 */
#include "style/ReduceMotion.h"

#include <QtGlobal>

namespace wendlark::ReduceMotion {

bool fromValue(const QByteArray &value)
{
    return value == "1";
}

bool fromEnvironment()
{
    return fromValue(qgetenv(environmentVariable));
}

} // namespace wendlark::ReduceMotion
