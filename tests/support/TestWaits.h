#pragma once

namespace wendlark::test {

// The bound on a wait for a real process, window, socket or shell to do what the test waits for:
// every wait ends as soon as that arrives, so this only decides how long a failure takes to show
// on a machine busy with other tests. Not a timing claim.
inline constexpr int waitMs = 15000;

} // namespace wendlark::test
