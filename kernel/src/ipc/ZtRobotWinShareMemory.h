#pragma once

#include <ZtRobotKernel/ZtRobotShareMemory.h>

#include "ZtPlatformSharedMemory.h"

// A named shared memory area (see IZtRobotShareMemory). Holds no lock; the view does not
// change after Create, so the object itself may be used from any thread.
class CZtRobotWinShareMemory : public IZtRobotShareMemory
{
  public:
    ~CZtRobotWinShareMemory() override;

    bool Create(const char* name, uint32 size, bool create);

    int Write(uint32 offset, const uint8* data, int32 length) override;
    int Read(uint32 offset, uint8* buffer, int32 length) override;
    uint8* GetPointer(int32 offset) override;

  private:
    // Whether [offset, offset + length) lies inside the area short of its last byte.
    bool IsInRange(uint32 offset, int32 length) const;

    ZtPlatform::SharedMemoryView m_view;
};
