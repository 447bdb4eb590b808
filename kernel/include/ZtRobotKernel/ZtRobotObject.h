#pragma once

/// @file
/// The root of every interface handed across a module boundary, and the run-time class
/// registry used to re-create objects by identifier.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <atomic>

/// Intrusive reference count. Thread-safe: AddRef/Release are single atomic
/// read-modify-write operations on any thread; exactly one thread sees 1 -> 0 and deletes.
/// Exported so that its type information is one across modules (run-time casts between
/// an object's interfaces must work whichever library made the object).
///
/// Ownership: an object starts with a count of 1, which belongs to whoever created it or
/// was handed it by a ZtCreate... function or a getter; every holder that keeps a pointer
/// takes its own reference with AddRef and gives it back with Release. CZtRobotRef does
/// this for a holder.
class ZTROBOT_KERNEL_API IZtUnknown
{
  public:
    /// A new object with a count of 1, for its creator.
    IZtUnknown() : m_refCount(1) {}
    IZtUnknown(const IZtUnknown&) = delete;
    IZtUnknown& operator=(const IZtUnknown&) = delete;

    /// Called by Release when the count reaches 0; never delete a counted object directly.
    virtual ~IZtUnknown() {}

    /// Takes one more reference. Any thread.
    /// @return the count before the increment.
    virtual uint32 AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed); }

    /// Gives one reference back; deletes the object when the count reaches 0. Any thread.
    /// @return the count after the decrement.
    virtual uint32 Release()
    {
        const uint32 before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1)
            delete this;
        return before - 1;
    }

  protected:
    std::atomic<uint32> m_refCount; ///< the number of references held
};

class CZtRobotObject;

/// One static record per registered class.
struct SZtRuntimeClass
{
    const char* identifier;       ///< GUID text, 8-4-4-4-12
    CZtRobotObject* (*creator)(); ///< null: cannot be created by identifier
    void* reserved;               ///< zero; nothing reads it
    SZtRuntimeClass* next;        ///< registry link
};

/// Base of the classes that can be re-created by identifier (the archive's objects).
/// Not counted: whoever creates one owns it and deletes it.
class ZTROBOT_KERNEL_API CZtRobotObject
{
  public:
    /// An empty object.
    CZtRobotObject() {}
    /// Copies nothing: the base has no state.
    CZtRobotObject(const CZtRobotObject&) {}
    /// Copies nothing: the base has no state.
    /// @return this object.
    CZtRobotObject& operator=(const CZtRobotObject&) { return *this; }
    /// Destroys the object.
    virtual ~CZtRobotObject();

    /// @return the record of the object's class (static, never freed).
    virtual SZtRuntimeClass* GetRuntimeClass() = 0;

    /// A new object of a registered class. Any thread once modules are loaded.
    /// @param identifier the class's GUID text, compared exactly.
    /// @return the new object, owned by the caller; null when no class has the identifier
    ///         or it cannot be created.
    static CZtRobotObject* CreateObjectFromGUID(const char* identifier);

    /// The record of this base class.
    static SZtRuntimeClass classCZtRobotObject;
};

/// Registers a class record during static initialisation (the registry has no lock: it
/// is written only while modules load, on the loader's thread).
class ZTROBOT_KERNEL_API ZT_REG_CLASS
{
  public:
    /// Adds the record to the registry.
    /// @param runtimeClass a static record that lives as long as the module.
    explicit ZT_REG_CLASS(SZtRuntimeClass* runtimeClass);
    /// Registers nothing more.
    /// @return this object.
    ZT_REG_CLASS& operator=(const ZT_REG_CLASS&) { return *this; }
};
