#pragma once

// Kernel-internal second base of the kernel's file classes: how many bytes a read could
// still deliver, so that readers bound a length read from the file before allocating.

#include <ZtRobotKernel/ZtRobotTypes.h>

class IZtRobotFileExtent
{
  public:
    virtual ~IZtRobotFileExtent() {}
    // Bytes from the read position to the end of the file; 0 when nothing can be read.
    virtual int64 GetRemaining() = 0;
};
