#pragma once

/// @file
/// The archive: a byte-level reader and writer over a file object that moves raw bytes,
/// counted strings and whole objects, re-creating objects by class identifier on reading.
/// Not thread-safe: one thread at a time.

#include <ZtRobotKernel/ZtRobotFile.h>
#include <ZtRobotKernel/ZtRobotObject.h>

class IZtRobotArchive;

/// Second base of serialisable classes: writes the object when the archive is storing,
/// reads it when the archive is loading.
class ZTROBOT_KERNEL_API IZtRobotSerialize
{
  public:
    /// Destroys the object.
    virtual ~IZtRobotSerialize() {}
    /// Writes or reads the object's own data.
    /// @param archive the archive (no reference passes); IsStoring says the direction.
    /// @return whether it succeeded.
    virtual bool Serialize(IZtRobotArchive* archive) = 0;
};

/// The archive, from ZtCreateRobotArchive with one reference for the caller.
class ZTROBOT_KERNEL_API IZtRobotArchive : public IZtUnknown
{
  public:
    /// Binds the archive to a file and a direction.
    /// @param file the file; the archive takes its own reference.
    /// @param storing true to write, false to read.
    /// @return false for a null file or when a file is already attached.
    virtual bool Attach(IZtRobotFile* file, bool storing) = 0;
    /// @return whether the archive writes.
    virtual bool IsStoring() = 0;
    /// @return whether the archive reads.
    virtual bool IsLoading() = 0;
    /// Writes raw bytes.
    /// @param data the bytes.
    /// @param count how many.
    /// @return whether all were written.
    virtual bool Write(const void* data, int64 count) = 0;
    /// Reads raw bytes.
    /// @param data the caller's buffer.
    /// @param count bytes wanted.
    /// @return bytes read, or -1 without a file.
    virtual int64 Read(void* data, int64 count) = 0;
    /// A counted string: 4-byte count (0 for the empty string, else length + 1), then the
    /// characters and the terminating zero.
    /// @param text the string; null writes the empty string.
    /// @return whether it was written.
    virtual bool WriteString(const char* text) = 0;
    /// Reads a counted string.
    /// @param length receives the count read; may be null.
    /// @param error receives 0, or 0xFFFFFFFF when a read failed; may be null.
    /// @return the string, owned by the archive and valid until the next ReadString; null for
    ///         a count of 0 or a failed read.
    virtual const char* ReadString(int* length, uint32* error) = 0;
    /// Writes an object record; the object's own data follows the first time the archive
    /// meets it.
    /// @param object the object, also an IZtRobotSerialize.
    /// @return whether it was written.
    virtual bool WriteObject(CZtRobotObject* object) = 0;
    /// Reads an object record. Needs the tables (ReadTables) first.
    /// @param object receives the object (with a new reference for the caller when it is an
    ///        IZtUnknown); objects the archive created stay alive while it lives.
    /// @return whether an object was read.
    virtual bool ReadObject(CZtRobotObject** object) = 0;
    /// Writes the class table the object records refer to.
    /// @return whether it was written.
    virtual bool WriteTables() = 0;
    /// Reads the class table written by WriteTables.
    /// @return whether it was read.
    virtual bool ReadTables() = 0;
    /// Writes buffered bytes to the file.
    virtual void Flush() = 0;
    /// Lets go of the file (its reference is released).
    virtual void Detach() = 0;
};

extern "C" {

/// An archive without a file. Any thread.
/// @param archive receives it with one reference for the caller.
/// @return false when archive is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotArchive(IZtRobotArchive** archive);

} // extern "C"
