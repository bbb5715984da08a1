/*
 * Raises the process's open-descriptor soft limit to its hard limit and remembers the soft limit
 * it replaced, so that AsGiven can lower it back for a while and raise it again when it dies;
 * soft() reports whichever limit is in effect.
 */
#include "base/DescriptorLimit.h"

#include <limits>
#include <optional>

#include <sys/resource.h>

namespace wendlark {

namespace {

// The soft limit before raiseToHard() raised it; none when it did not.
std::optional<rlim_t> givenLimit;

// Reads the current limits first, so the hard limit is written back unchanged and only the soft
// one moves.
bool setSoft(rlim_t value)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = value;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace

qint64 DescriptorLimit::raiseToHard()
{
    rlimit limit{};
    // A second call finds the soft limit already equal to the hard one, so the limit recorded by
    // the first call stays.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        const rlim_t given = limit.rlim_cur;
        if (setSoft(limit.rlim_max))
            givenLimit = given;
    }
    return soft();
}

DescriptorLimit::AsGiven::AsGiven()
{
    // Nothing is lowered when raiseToHard never raised the limit or setrlimit fails, and the
    // destructor then leaves the limit alone.
    m_lowered = givenLimit && setSoft(*givenLimit);
}

DescriptorLimit::AsGiven::~AsGiven()
{
    if (m_lowered) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
            setSoft(limit.rlim_max);
    }
}

qint64 DescriptorLimit::soft()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(limit.rlim_cur);
}

} // namespace wendlark
