#pragma once

// One byte-file interface with two implementations: a file on disk and a file in memory
// (over a caller's buffer or in pages it allocates). The archive works over either.
// Not thread-safe: a file object is used by one thread at a time.

#include <ZtRobotKernel/ZtRobotObject.h>

class ZTROBOT_KERNEL_API IZtRobotFile : public IZtUnknown
{
  public:
    // Opens a file on disk for reading (it must exist) or for writing (created or emptied).
    virtual bool Open(const char* path, bool write) = 0;
    // Bytes read (0 at the end of a memory file); -1 when a disk file is in its failed or
    // end-of-file state.
    virtual int64 Read(void* buffer, int64 count) = 0;
    virtual bool Write(const void* data, int64 count) = 0;
    // origin: 0 start, 1 current position, 2 end. 0 on success, negative on failure.
    virtual int64 Seek(int64 offset, int origin) = 0;
    virtual int64 GetPosition() = 0;
    virtual void Flush() = 0;
    virtual bool Close() = 0;
    virtual int64 GetSize() = 0;
};

// A file kept in memory: attached to a caller's buffer (never copied or freed; read-only
// or writable) or paged (pages of a fixed size allocated as the file grows, always writable).
class ZTROBOT_KERNEL_API IZtRobotMemFile : public IZtRobotFile
{
  public:
    virtual bool Attach(uint8* buffer, int64 size, bool writable) = 0;
    virtual bool Create(int64 pageSize) = 0;
    // Copies up to *count bytes of the file into destination (null: only a size query) and
    // stores the file's size in *count.
    virtual bool GetData(uint8* destination, int64* count) = 0;
};

extern "C" {

// A disk file, not open.
ZTROBOT_KERNEL_API bool ZtCreateRobotFile(IZtRobotFile** file);

// A memory file, not open (Attach or Create it).
ZTROBOT_KERNEL_API bool ZtCreateRobotMemFile(IZtRobotMemFile** file);

} // extern "C"
