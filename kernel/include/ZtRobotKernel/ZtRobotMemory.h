#pragma once

// Reference-counted byte buffers and the pools that hand them out and take them back.

#include <ZtRobotKernel/ZtRobotObject.h>

// A byte buffer passed between producer and consumer by pointer, never copied. A pooled
// block goes back to its pool when its last user releases it. The count is thread-safe;
// the bytes are not guarded: one user writes before handing the block on, readers only read.
class ZTROBOT_KERNEL_API IZtRobotMemoryBlock : public IZtUnknown
{
  public:
    // The data pointer; the current data length is stored through length (must not be null).
    virtual uint8* GetBuffer(uint32* length) = 0;
};

// Hands out blocks of any length. Thread-safe: any thread may get and release blocks.
class ZTROBOT_KERNEL_API IZtRobotMemoryBlockPool : public IZtUnknown
{
  public:
    // On true *block holds a block whose GetBuffer length equals length; the caller owns one
    // reference. False (and no block) for a null block pointer, a zero length or a length the
    // pool cannot serve.
    virtual bool GetBlock(uint32 length, IZtRobotMemoryBlock** block) = 0;

    // Frees memory that has been idle long enough (what that means depends on the pool).
    virtual void Recycle() = 0;
};

extern "C" {

// A block that views length bytes at data without copying. When source is not null the
// new block holds a reference to it until it is destroyed, so the viewed bytes stay valid.
ZTROBOT_KERNEL_API bool ZtCreateRobotCustomMemBlock(IZtRobotMemoryBlock* source, uint8* data, uint32 length,
                                                    IZtRobotMemoryBlock** block);

// The random-size pool: lengths rounded up to 32 KiB size classes, blocks reused first in,
// first out; Recycle frees blocks of classes idle for 60 s (at most once a minute).
// False when pool is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotMemoryBlockPool(IZtRobotMemoryBlockPool** pool);

// The circle pool: blocks carved back to back from 24 MiB chunks (four made at once), a
// chunk reused only once all its blocks are back. Serves lengths up to 24 MiB. The pool
// must outlive every block it handed out.
ZTROBOT_KERNEL_API bool ZtCreateRobotCircleMemoryBlockPool(IZtRobotMemoryBlockPool** pool);

} // extern "C"
