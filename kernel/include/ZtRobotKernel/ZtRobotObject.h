#pragma once

// The root of every interface handed across a module boundary, and the run-time class
// registry used to re-create objects by identifier.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <atomic>

// Intrusive reference count. Thread-safe: AddRef/Release are single atomic
// read-modify-write operations on any thread; exactly one thread sees 1 -> 0 and deletes.
// Exported so that its type information is one across modules (run-time casts between
// an object's interfaces must work whichever library made the object).
class ZTROBOT_KERNEL_API IZtUnknown
{
  public:
    IZtUnknown() : m_refCount(1) {}
    IZtUnknown(const IZtUnknown&) = delete;
    IZtUnknown& operator=(const IZtUnknown&) = delete;

    virtual ~IZtUnknown() {}

    // Returns the count before the increment.
    virtual uint32 AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed); }

    // Returns the count after the decrement; deletes the object when it reaches 0.
    virtual uint32 Release()
    {
        const uint32 before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1)
            delete this;
        return before - 1;
    }

  protected:
    std::atomic<uint32> m_refCount;
};

class CZtRobotObject;

// One static record per registered class.
struct SZtRuntimeClass
{
    const char* identifier;       // GUID text, 8-4-4-4-12
    CZtRobotObject* (*creator)(); // null: cannot be created by identifier
    void* reserved;               // zero; nothing reads it
    SZtRuntimeClass* next;        // registry link
};

class ZTROBOT_KERNEL_API CZtRobotObject
{
  public:
    CZtRobotObject() {}
    CZtRobotObject(const CZtRobotObject&) {}
    CZtRobotObject& operator=(const CZtRobotObject&) { return *this; }
    virtual ~CZtRobotObject();

    virtual SZtRuntimeClass* GetRuntimeClass() = 0;

    // A new object of the registered class with exactly this identifier, or null.
    static CZtRobotObject* CreateObjectFromGUID(const char* identifier);

    static SZtRuntimeClass classCZtRobotObject;
};

// Registers a class record during static initialisation (the registry has no lock: it
// is written only while modules load, on the loader's thread).
class ZTROBOT_KERNEL_API ZT_REG_CLASS
{
  public:
    explicit ZT_REG_CLASS(SZtRuntimeClass* runtimeClass);
    ZT_REG_CLASS& operator=(const ZT_REG_CLASS&) { return *this; }
};
