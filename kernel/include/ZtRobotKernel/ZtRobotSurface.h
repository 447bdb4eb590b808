#pragma once

/// @file
/// Surfaces: reference-counted images whose pixels live in one memory block, handed out by
/// a surface pool that reuses surface objects released by their last user.
///
/// Pixel formats (Format):
///   1  R, G, B        3 bytes a pixel, rows padded to a multiple of 4 bytes
///   2  B, G, R        3 bytes a pixel, rows padded to a multiple of 4 bytes
///   3-7 grey          1 byte a pixel, rows of width bytes (7 is the loadable grey)
///   8  4:2:0 planar   1.5 bytes a pixel (width x 3 / 2 bytes a row)
///   9  B, G, R, X     4 bytes a pixel

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotPool.h>

/// What a surface is: its size, format and stamp.
struct SZtRobotSurfaceInfo
{
    uint32 Width;    ///< pixels a row
    uint32 Height;   ///< rows
    uint32 Stride;   ///< bytes a row; the pool computes it from Width and Format
    uint32 Format;   ///< pixel format (see the file's description)
    uint32 Stamp[2]; ///< carried unchanged for the surface's user
};

/// A locked surface's pixels.
struct SZtRobotSurfaceData
{
    uint32 Width;   ///< pixels a row
    uint32 Height;  ///< rows
    uint32 Stride;  ///< bytes a row
    uint32 Format;  ///< pixel format
    uint8* Data;    ///< first byte of the top row
    uint32 DataLen; ///< Height x Stride
};

/// A pooled image. Not locked: one thread at a time writes its pixels; the reference count
/// is thread-safe, and the last user's Release (from any thread) returns it to its pool.
class ZTROBOT_KERNEL_API IZtRobotSurface : public IZtPoolElement
{
  public:
    /// Gives access to the pixels; pair with Unlock.
    /// @param out receives the description and the pixels (valid until Unlock).
    /// @return false for a null out or a surface without pixels.
    virtual bool Lock(SZtRobotSurfaceData* out) = 0;
    /// Ends the access Lock gave.
    virtual void Unlock() = 0;
    /// @param out receives the surface's description.
    virtual void GetInfo(SZtRobotSurfaceInfo* out) = 0;
    /// @return the two Stamp words, Stamp[0] in the low half.
    virtual uint64 GetStamp() = 0;
    /// @param stamp the two Stamp words, Stamp[0] in the low half.
    virtual void SetStamp(uint64 stamp) = 0;
    /// @return the user's tag.
    virtual uint64 GetTag() = 0;
    /// @param tag a value the surface carries for its user.
    virtual void SetTag(uint64 tag) = 0;
};

/// A pool of surfaces, from ZtCreateRobotSurfacePool with one reference for the caller.
/// Thread-safe: GetSurface and the return of surfaces are serialised by the pool's lock.
class ZTROBOT_KERNEL_API IZtRobotSurfacePool : public IZtUnknown
{
  public:
    /// Hands out a surface.
    /// @param info the size and format wanted; Stride is written back.
    /// @param out receives the surface with one reference for the caller; its last Release
    ///        returns it to the pool.
    /// @return 0, or -1 for an unknown format, a zero or too large size, or no memory.
    virtual int GetSurface(SZtRobotSurfaceInfo* info, IZtRobotSurface** out) = 0;
};

/// A surface pool. Any thread.
/// @param blockPool where pixel memory comes from; the pool keeps its own reference.
/// @param out receives the pool with one reference for the caller.
/// @return false for null arguments.
ZTROBOT_KERNEL_API bool ZtCreateRobotSurfacePool(IZtRobotMemoryBlockPool* blockPool,
                                                 IZtRobotSurfacePool** out);
