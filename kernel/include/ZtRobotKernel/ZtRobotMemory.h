#pragma once

/// @file
/// Reference-counted byte buffers and the pools that hand them out and take them back.

#include <ZtRobotKernel/ZtRobotObject.h>

/// A byte buffer passed between producer and consumer by pointer, never copied. A pooled
/// block goes back to its pool when its last user releases it. The count is thread-safe;
/// the bytes are not guarded: one user writes before handing the block on, readers only read.
class ZTROBOT_KERNEL_API IZtRobotMemoryBlock : public IZtUnknown
{
  public:
    /// The block's bytes. Any thread.
    /// @param length receives the current data length; must not be null.
    /// @return the data pointer, valid while the caller holds a reference to the block.
    virtual uint8* GetBuffer(uint32* length) = 0;
};

/// Hands out blocks of any length. Thread-safe: any thread may get and release blocks.
class ZTROBOT_KERNEL_API IZtRobotMemoryBlockPool : public IZtUnknown
{
  public:
    /// Hands out a block. Any thread.
    /// @param length the data length the block's GetBuffer reports.
    /// @param block receives the block with one reference for the caller; its last Release
    ///        returns it to the pool.
    /// @return false (and no block) for a null block pointer, a zero length or a length the
    ///         pool cannot serve.
    virtual bool GetBlock(uint32 length, IZtRobotMemoryBlock** block) = 0;

    /// Frees memory that has been idle long enough (what that means depends on the pool).
    virtual void Recycle() = 0;
};

extern "C" {

/// A block that views bytes without copying. Any thread.
/// @param source the block the bytes belong to, or null; the new block holds its own
///        reference to it until destroyed, so the viewed bytes stay valid.
/// @param data the first byte viewed (without a source, the caller keeps it valid).
/// @param length bytes viewed.
/// @param block receives the new block with one reference for the caller.
/// @return false for a null block pointer.
ZTROBOT_KERNEL_API bool ZtCreateRobotCustomMemBlock(IZtRobotMemoryBlock* source, uint8* data, uint32 length,
                                                    IZtRobotMemoryBlock** block);

/// The random-size pool: lengths rounded up to 32 KiB size classes, blocks reused first in,
/// first out; Recycle frees blocks of classes idle for 60 s (at most once a minute).
/// Any thread.
/// @param pool receives the new pool with one reference for the caller.
/// @return false when pool is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotMemoryBlockPool(IZtRobotMemoryBlockPool** pool);

/// The circle pool: blocks carved back to back from 24 MiB chunks (four made at once), a
/// chunk reused only once all its blocks are back. Serves lengths up to 24 MiB. The pool
/// must outlive every block it handed out. Any thread.
/// @param pool receives the new pool with one reference for the caller.
/// @return false when pool is null or no memory could be had.
ZTROBOT_KERNEL_API bool ZtCreateRobotCircleMemoryBlockPool(IZtRobotMemoryBlockPool** pool);

} // extern "C"
