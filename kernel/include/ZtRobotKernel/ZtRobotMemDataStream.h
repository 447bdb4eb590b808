#pragma once

// An append-only byte stream kept in pooled 1 MiB memory blocks. Writers append bytes of
// any length; readers then walk the stream block by block without copying. Not
// thread-safe: one thread at a time (a reader keeping a returned pointer beyond the next
// Read must AddRef the block itself).

#include <ZtRobotKernel/ZtRobotObject.h>

class IZtRobotMemoryBlockPool;

class ZTROBOT_KERNEL_API IZtRobotMemDataStream : public IZtUnknown
{
  public:
    // Appends count bytes. 0, or nonzero when the pool gave no block or the stream would
    // pass 4 GiB (bytes already appended by this call stay in the stream).
    virtual int Write(const void* data, uint32 count) = 0;
    // Starts reading from the first byte again.
    virtual int Rewind() = 0;
    // The next chunk (one block's bytes) and its length, or null and 0 at the end. The
    // pointer stays valid until the next Read, Rewind, EndRead or destruction.
    virtual const uint8* Read(uint32* length) = 0;
    // Ends a reading pass and lets go of the last chunk.
    virtual void EndRead() = 0;
    virtual uint32 GetSize() = 0;
    // Drops every byte.
    virtual void Clear() = 0;
};

extern "C" {

// A stream taking its blocks from pool (it keeps a reference); false and null for a
// null pool.
ZTROBOT_KERNEL_API bool ZtCreateRobotMemDataStream(IZtRobotMemoryBlockPool* pool,
                                                   IZtRobotMemDataStream** stream);

} // extern "C"
