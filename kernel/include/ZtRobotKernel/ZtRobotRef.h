#pragma once

/// @file
/// A holder of one reference to a reference-counted object (anything with AddRef and
/// Release, such as IZtUnknown): Release on destruction, so no path forgets it.
///
/// Move-only: a copy would have to take its own reference, so it is spelt out as
/// Share(). Not thread-safe as an object (like a plain pointer); the object's own
/// count is atomic, so holders on different threads may hold the same object.

#include <cstddef>
#include <utility>

/// Holds one reference to an object and releases it when destroyed.
/// @tparam T the object's type: anything with AddRef and Release.
template <class T> class CZtRobotRef
{
  public:
    /// An empty holder.
    CZtRobotRef() = default;
    /// An empty holder.
    CZtRobotRef(std::nullptr_t) {}

    /// Takes over a reference the caller already owns (a factory's out pointer, a new object).
    /// @param object the object, or null.
    /// @return the holder, now owning that reference.
    static CZtRobotRef Adopt(T* object) { return CZtRobotRef(object); }

    /// Takes a reference of its own to an object someone else keeps owning.
    /// @param object the object, or null.
    /// @return the holder of the new reference.
    static CZtRobotRef Retain(T* object)
    {
        if (object != nullptr)
            object->AddRef();
        return CZtRobotRef(object);
    }

    /// Takes over other's reference; other is left empty.
    /// @param other the holder to move from.
    CZtRobotRef(CZtRobotRef&& other) noexcept : m_object(other.Detach()) {}
    /// Gives back the reference held and takes over other's; other is left empty.
    /// @param other the holder to move from.
    /// @return this holder.
    CZtRobotRef& operator=(CZtRobotRef&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    CZtRobotRef(const CZtRobotRef&) = delete;
    CZtRobotRef& operator=(const CZtRobotRef&) = delete;

    /// Gives back the reference held.
    ~CZtRobotRef() { Reset(); }

    /// A second holder with a reference of its own.
    /// @return the new holder (empty when this one is).
    CZtRobotRef Share() const { return Retain(m_object); }

    /// Gives back the reference held (if any) and takes over object's.
    /// @param object an object whose reference the caller owns, or null.
    void Reset(T* object = nullptr)
    {
        T* old = m_object;
        m_object = object;
        if (old != nullptr)
            old->Release();
    }

    /// Hands the reference to the caller, who now releases it.
    /// @return the object, or null; the holder is left empty.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    /// For a factory's out parameter: gives back what is held.
    /// @return the slot to fill; the reference stored there belongs to the holder.
    T** Put()
    {
        Reset();
        return &m_object;
    }

    /// @return the object (no reference for the caller), or null.
    T* Get() const { return m_object; }
    /// @return the object, for calling it.
    T* operator->() const { return m_object; }
    /// @return the object.
    T& operator*() const { return *m_object; }
    /// @return whether an object is held.
    explicit operator bool() const { return m_object != nullptr; }

  private:
    explicit CZtRobotRef(T* object) : m_object(object) {}

    T* m_object = nullptr;
};
