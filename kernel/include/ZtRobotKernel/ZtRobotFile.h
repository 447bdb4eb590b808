#pragma once

/// @file
/// One byte-file interface with two implementations: a file on disk and a file in memory
/// (over a caller's buffer or in pages it allocates). The archive works over either.
/// Not thread-safe: a file object is used by one thread at a time.

#include <ZtRobotKernel/ZtRobotObject.h>

/// A file of bytes, from ZtCreateRobotFile or ZtCreateRobotMemFile with one reference for
/// the caller; the last Release closes it.
class ZTROBOT_KERNEL_API IZtRobotFile : public IZtUnknown
{
  public:
    /// Opens a file on disk for reading (it must exist) or for writing (created or emptied).
    /// @param path the file's path.
    /// @param write true to write.
    /// @return whether it is open.
    virtual bool Open(const char* path, bool write) = 0;
    /// Reads bytes at the position.
    /// @param buffer the caller's buffer.
    /// @param count bytes wanted.
    /// @return bytes read (0 at the end of a memory file); -1 when a disk file is in its
    ///         failed or end-of-file state.
    virtual int64 Read(void* buffer, int64 count) = 0;
    /// Writes bytes at the position.
    /// @param data the bytes.
    /// @param count how many.
    /// @return whether all were written.
    virtual bool Write(const void* data, int64 count) = 0;
    /// Moves the position.
    /// @param offset bytes from origin.
    /// @param origin 0 start, 1 current position, 2 end.
    /// @return 0 on success, negative on failure.
    virtual int64 Seek(int64 offset, int origin) = 0;
    /// @return the position, in bytes from the start.
    virtual int64 GetPosition() = 0;
    /// Writes buffered bytes to the disk.
    virtual void Flush() = 0;
    /// Closes the file.
    /// @return false when it was not open or the last write failed.
    virtual bool Close() = 0;
    /// @return the file's size in bytes.
    virtual int64 GetSize() = 0;
};

/// A file kept in memory: attached to a caller's buffer (never copied or freed; read-only
/// or writable) or paged (pages of a fixed size allocated as the file grows, always writable).
class ZTROBOT_KERNEL_API IZtRobotMemFile : public IZtRobotFile
{
  public:
    /// Makes the file the caller's buffer.
    /// @param buffer the bytes, the caller's: never copied or freed; must outlive the file.
    /// @param size the buffer's size.
    /// @param writable whether writes may change it.
    /// @return false for a null buffer or when the file is open already.
    virtual bool Attach(uint8* buffer, int64 size, bool writable) = 0;
    /// Makes an empty paged file.
    /// @param pageSize bytes per page.
    /// @return false for a size below 1 or when the file is open already.
    virtual bool Create(int64 pageSize) = 0;
    /// Copies the file's bytes out.
    /// @param destination the caller's buffer, or null for a size query only.
    /// @param count in: the buffer's size; out: the file's size.
    /// @return false for a null count or a file that is not open.
    virtual bool GetData(uint8* destination, int64* count) = 0;
};

extern "C" {

/// A disk file, not open. Any thread.
/// @param file receives it with one reference for the caller.
/// @return false when file is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotFile(IZtRobotFile** file);

/// A memory file, not open (Attach or Create it). Any thread.
/// @param file receives it with one reference for the caller.
/// @return false when file is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotMemFile(IZtRobotMemFile** file);

} // extern "C"
