#pragma once

// The archive: a byte-level reader and writer over a file object that moves raw bytes,
// counted strings and whole objects, re-creating objects by class identifier on reading.
// Not thread-safe: one thread at a time.

#include <ZtRobotKernel/ZtRobotFile.h>
#include <ZtRobotKernel/ZtRobotObject.h>

class IZtRobotArchive;

// Second base of serialisable classes: writes the object when the archive is storing,
// reads it when the archive is loading.
class ZTROBOT_KERNEL_API IZtRobotSerialize
{
  public:
    virtual ~IZtRobotSerialize() {}
    virtual bool Serialize(IZtRobotArchive* archive) = 0;
};

class ZTROBOT_KERNEL_API IZtRobotArchive : public IZtUnknown
{
  public:
    // Binds the archive to a file (taking a reference) and a direction; false for a null
    // file or when a file is already attached.
    virtual bool Attach(IZtRobotFile* file, bool storing) = 0;
    virtual bool IsStoring() = 0;
    virtual bool IsLoading() = 0;
    virtual bool Write(const void* data, int64 count) = 0;
    // Bytes read, or -1 without a file.
    virtual int64 Read(void* data, int64 count) = 0;
    // A counted string: 4-byte count (0 for the empty string, else length + 1), then the
    // characters and the terminating zero.
    virtual bool WriteString(const char* text) = 0;
    // The string read (valid until the next ReadString), or null for a count of 0 or a
    // failed read; *error (when not null) is 0, or 0xFFFFFFFF when a read failed.
    virtual const char* ReadString(int* length, uint32* error) = 0;
    // An object record; the object's own data follows the first time the archive meets it.
    // The object must also be an IZtRobotSerialize.
    virtual bool WriteObject(CZtRobotObject* object) = 0;
    // Needs the tables (ReadTables) first. *object receives the object (a new reference
    // when it is an IZtUnknown); objects the archive created stay alive while it lives.
    virtual bool ReadObject(CZtRobotObject** object) = 0;
    virtual bool WriteTables() = 0;
    virtual bool ReadTables() = 0;
    virtual void Flush() = 0;
    virtual void Detach() = 0;
};

extern "C" {

// An archive without a file.
ZTROBOT_KERNEL_API bool ZtCreateRobotArchive(IZtRobotArchive** archive);

} // extern "C"
