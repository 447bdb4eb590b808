#pragma once

/// @file
/// A named memory area shared with other processes of the same user. No lock: the users
/// of an area agree on their own protocol; the object itself may be used from any thread.

#include <ZtRobotKernel/ZtRobotObject.h>

/// A view of a shared memory area. Any thread (the area itself has no lock).
/// Ownership: from ZtCreateRobotShareMemory with one reference for the caller; the last
/// Release closes the view.
class IZtRobotShareMemory : public IZtUnknown
{
  public:
    /// Copies bytes into the area.
    /// @param offset where in the area.
    /// @param data the bytes.
    /// @param length how many.
    /// @return 0, or -1 when offset + length reaches or passes the area's size (so the last
    ///         byte is out of reach), for a negative length or null data.
    virtual int Write(uint32 offset, const uint8* data, int32 length) = 0;

    /// Copies bytes out of the area, under the same bound as Write.
    /// @param offset where in the area.
    /// @param buffer the caller's buffer of at least length bytes.
    /// @param length how many.
    /// @return 0 or -1 as for Write.
    virtual int Read(uint32 offset, uint8* buffer, int32 length) = 0;

    /// The area's memory, for callers that work in place.
    /// @param offset added to the area's address, unchecked.
    /// @return the address, valid while the object lives.
    virtual uint8* GetPointer(int32 offset) = 0;
};

/// create true: makes the area name of size bytes (or opens it when it exists with at least
/// that size); false: opens an existing area of at least size bytes. The area is readable
/// and writable by this user only. An existing area is opened only when it belongs to this
/// user and grants no access to anyone else; otherwise the call fails ("Error File Map"
/// with an access error). The name stays while any object in any process has the area
/// open, whoever created it; the last one released removes it, and a later create makes a
/// fresh, zero-filled area. A process that ends without releasing its objects gives them
/// up too. (On Linux, when every holder ended so, the name stays with its bytes until the
/// next holder to open it releases it.) On Windows a name may start with "Local\" or
/// "Global\", and an area another program of this user made with default security is
/// opened. Any thread.
/// @param name the area's name.
/// @param size the area's size in bytes.
/// @param create true to make the area (or open it), false to open an existing one only.
/// @param out receives the view with one reference for the caller.
/// @return false with *out null on failure.
ZTROBOT_KERNEL_API bool ZtCreateRobotShareMemory(const char* name, uint32 size, bool create,
                                                 IZtRobotShareMemory** out);
