#pragma once

// The library's process-wide debug switch: while it is off, the link writes no log lines.
// Off when the library loads. Atomic: set from the host's thread, read on any thread.

namespace ZtRobotMovementDebugSwitch {

void SetEnabled(bool enabled);
bool IsEnabled();

} // namespace ZtRobotMovementDebugSwitch
