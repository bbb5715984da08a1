#pragma once

#include <QByteArray>

// Whether animations are reduced. The desktop has no common setting for it, so the user asks for
// it with WENDLARK_REDUCE_MOTION=1.
namespace wendlark::ReduceMotion {

inline constexpr const char *environmentVariable = "WENDLARK_REDUCE_MOTION";

// "1" turns it on; anything else, or no value, leaves it off.
bool fromValue(const QByteArray &value);
bool fromEnvironment();

} // namespace wendlark::ReduceMotion
