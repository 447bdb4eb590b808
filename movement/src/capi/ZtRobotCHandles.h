#pragma once

// The C interface's handles: numbers that name the objects a C host opened, so a stale,
// closed or mistyped handle is refused rather than followed.
//
// Threads: thread-safe; the table is guarded by one lock, never held while a device or a
// listener runs. A looked-up object carries its own reference, so a concurrent close never
// destroys an object under a caller.

#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotRef.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ZtRobotCHandles {

enum class EKind
{
    Factory,
    Hand,
    Limbs,
    Control,
    Update,
    Listener
};

// Whatever a listener handle owns; its destructor removes the listener.
class IOwned
{
  public:
    virtual ~IOwned() {}
};

// Opens a handle on an object (the table takes its own reference) or on a listener (the
// table owns it). Returns null only when the numbers ran out.
void* Open(EKind kind, IZtUnknown* object);
void* OpenOwned(std::unique_ptr<IOwned> owned);

// The object behind a handle of the given kind, with a reference for the caller; null when
// the handle is not open or is of another kind.
CZtRobotRef<IZtUnknown> Find(void* handle, EKind kind);
// As Find, for a handle of either kind; kindFound receives the one it is.
CZtRobotRef<IZtUnknown> FindEither(void* handle, EKind first, EKind second, EKind* kindFound);

// Closes one handle; false when it is not open.
bool Close(void* handle);
// Closes every handle (at the library's stop).
void CloseAll();

// The object behind a found handle as the interface its kind names.
template <class T> T* As(const CZtRobotRef<IZtUnknown>& object)
{
    return static_cast<T*>(object.Get());
}

} // namespace ZtRobotCHandles
