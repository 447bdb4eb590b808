#pragma once

/// @file
/// An append-only byte stream kept in pooled 1 MiB memory blocks. Writers append bytes of
/// any length; readers then walk the stream block by block without copying. Not
/// thread-safe: one thread at a time (a reader keeping a returned pointer beyond the next
/// Read must AddRef the block itself).

#include <ZtRobotKernel/ZtRobotObject.h>

class IZtRobotMemoryBlockPool;

/// The stream, from ZtCreateRobotMemDataStream with one reference for the caller.
class ZTROBOT_KERNEL_API IZtRobotMemDataStream : public IZtUnknown
{
  public:
    /// Appends bytes.
    /// @param data the bytes.
    /// @param count how many.
    /// @return 0, or nonzero when the pool gave no block or the stream would pass 4 GiB
    ///         (bytes already appended by this call stay in the stream).
    virtual int Write(const void* data, uint32 count) = 0;
    /// Starts reading from the first byte again.
    /// @return 0.
    virtual int Rewind() = 0;
    /// The next chunk (one block's bytes).
    /// @param length receives the chunk's length, 0 at the end.
    /// @return the chunk, or null at the end; valid until the next Read, Rewind, EndRead or
    ///         destruction.
    virtual const uint8* Read(uint32* length) = 0;
    /// Ends a reading pass and lets go of the last chunk.
    virtual void EndRead() = 0;
    /// @return the number of bytes in the stream.
    virtual uint32 GetSize() = 0;
    /// Drops every byte.
    virtual void Clear() = 0;
};

extern "C" {

/// An empty stream. Any thread.
/// @param pool where its blocks come from; the stream keeps its own reference.
/// @param stream receives the stream with one reference for the caller.
/// @return false (and null) for a null pool.
ZTROBOT_KERNEL_API bool ZtCreateRobotMemDataStream(IZtRobotMemoryBlockPool* pool,
                                                   IZtRobotMemDataStream** stream);

} // extern "C"
