#pragma once

// Firmware updates from Python: the update runs on a worker while the calling thread
// waits, calls the progress function for every step (the worker waits for it, so an
// exception from it stops the update before its next block) and notices Ctrl+C.

#include "Binding.h"

namespace ZtRobotPython {

// Loads the file at path into device; progress may be None. Called with the GIL held.
void UpdateFirmware(const std::shared_ptr<Session>& session, IZtRobotMovementDevice* device,
                    const std::string& path, uint32 mode, const py::object& progress);

} // namespace ZtRobotPython
