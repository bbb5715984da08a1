#pragma once

namespace wendlark {

// What the terminal area lays over its terminal, from the flags of the tab it shows.
enum class ContainerLayer { ended, starting, scrollControls };

// A tab that is not alive shows ended whatever else it says, so a start that failed before the
// shell ever ran still offers a restart.
constexpr ContainerLayer containerLayerFor(bool isAlive, bool processStarted)
{
    if (!isAlive)
        return ContainerLayer::ended;
    if (!processStarted)
        return ContainerLayer::starting;
    return ContainerLayer::scrollControls;
}

} // namespace wendlark
