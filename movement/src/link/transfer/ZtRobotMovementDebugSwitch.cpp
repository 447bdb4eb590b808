/*
 * Keeps the debug switch in one atomic flag; relaxed order is enough because the flag guards no
 * other data.
 */
#include "transfer/ZtRobotMovementDebugSwitch.h"

#include <atomic>

namespace ZtRobotMovementDebugSwitch {

namespace {
std::atomic<bool> g_enabled{false};
}

void SetEnabled(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}

bool IsEnabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

} // namespace ZtRobotMovementDebugSwitch
