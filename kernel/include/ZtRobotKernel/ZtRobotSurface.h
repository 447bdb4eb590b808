#pragma once

// Surfaces: reference-counted images whose pixels live in one memory block, handed out by
// a surface pool that reuses surface objects released by their last user.
//
// Pixel formats (Format):
//   1  R, G, B        3 bytes a pixel, rows padded to a multiple of 4 bytes
//   2  B, G, R        3 bytes a pixel, rows padded to a multiple of 4 bytes
//   3-7 grey          1 byte a pixel, rows of width bytes (7 is the loadable grey)
//   8  4:2:0 planar   1.5 bytes a pixel (width x 3 / 2 bytes a row)
//   9  B, G, R, X     4 bytes a pixel

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotPool.h>

struct SZtRobotSurfaceInfo
{
    uint32 Width;
    uint32 Height;
    uint32 Stride; // bytes a row; the pool computes it from Width and Format
    uint32 Format;
    uint32 Stamp[2]; // carried unchanged for the surface's user
};

struct SZtRobotSurfaceData
{
    uint32 Width;
    uint32 Height;
    uint32 Stride;
    uint32 Format;
    uint8* Data;    // first byte of the top row
    uint32 DataLen; // Height x Stride
};

// A pooled image. Not locked: one thread at a time writes its pixels; the reference count
// is thread-safe, and the last user's Release (from any thread) returns it to its pool.
class ZTROBOT_KERNEL_API IZtRobotSurface : public IZtPoolElement
{
  public:
    // Fills out from the description and the pixel block; pair with Unlock.
    virtual bool Lock(SZtRobotSurfaceData* out) = 0;
    virtual void Unlock() = 0;
    virtual void GetInfo(SZtRobotSurfaceInfo* out) = 0;
    // The two Stamp words, Stamp[0] in the low half.
    virtual uint64 GetStamp() = 0;
    virtual void SetStamp(uint64 stamp) = 0;
    virtual uint64 GetTag() = 0;
    virtual void SetTag(uint64 tag) = 0;
};

// Thread-safe: GetSurface and the return of surfaces are serialised by the pool's lock.
class ZTROBOT_KERNEL_API IZtRobotSurfacePool : public IZtUnknown
{
  public:
    // 0 and *out = a surface of info's size and format (Stride is written back into info),
    // or -1 for an unknown format, a zero or too large size, or no memory.
    virtual int GetSurface(SZtRobotSurfaceInfo* info, IZtRobotSurface** out) = 0;
};

// A surface pool taking pixel memory from blockPool (which it keeps a reference to).
ZTROBOT_KERNEL_API bool ZtCreateRobotSurfacePool(IZtRobotMemoryBlockPool* blockPool,
                                                 IZtRobotSurfacePool** out);
