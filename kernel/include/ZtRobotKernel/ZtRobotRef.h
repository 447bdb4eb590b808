#pragma once

// A holder of one reference to a reference-counted object (anything with AddRef and
// Release, such as IZtUnknown): Release on destruction, so no path forgets it.
//
// Move-only: a copy would have to take its own reference, so it is spelt out as
// Share(). Not thread-safe as an object (like a plain pointer); the object's own
// count is atomic, so holders on different threads may hold the same object.

#include <cstddef>
#include <utility>

template <class T> class CZtRobotRef
{
  public:
    CZtRobotRef() = default;
    CZtRobotRef(std::nullptr_t) {}

    // Takes over a reference the caller already owns (a factory's out pointer, a new object).
    static CZtRobotRef Adopt(T* object) { return CZtRobotRef(object); }

    // Takes a reference of its own to an object someone else keeps owning.
    static CZtRobotRef Retain(T* object)
    {
        if (object != nullptr)
            object->AddRef();
        return CZtRobotRef(object);
    }

    CZtRobotRef(CZtRobotRef&& other) noexcept : m_object(other.Detach()) {}
    CZtRobotRef& operator=(CZtRobotRef&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    CZtRobotRef(const CZtRobotRef&) = delete;
    CZtRobotRef& operator=(const CZtRobotRef&) = delete;

    ~CZtRobotRef() { Reset(); }

    // A second holder with a reference of its own.
    CZtRobotRef Share() const { return Retain(m_object); }

    // Gives back the reference held (if any) and takes over object's.
    void Reset(T* object = nullptr)
    {
        T* old = m_object;
        m_object = object;
        if (old != nullptr)
            old->Release();
    }

    // Hands the reference to the caller, who now releases it.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    // For a factory's out parameter: gives back what is held and returns the slot to fill.
    T** Put()
    {
        Reset();
        return &m_object;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

  private:
    explicit CZtRobotRef(T* object) : m_object(object) {}

    T* m_object = nullptr;
};
