#pragma once

/// @file
/// The generic element pool: elements released by their last user go back to the pool,
/// cleared, and are handed out again instead of being freed. Data values and surfaces use it.

#include <ZtRobotKernel/ZtRobotObject.h>

#include <atomic>
#include <deque>
#include <mutex>

class IZtPoolUnknown;

/// Base of pooled elements. An element in use holds the pool's reference plus its users';
/// when the last user lets go (count 2 -> 1) it goes back to its pool.
class ZTROBOT_KERNEL_API IZtPoolElement : public IZtUnknown
{
  public:
    /// Clears the element's content (called when it goes back to the pool).
    virtual void Reset() = 0;
    /// Tells the element which pool takes it back.
    /// @param pool the pool it belongs to while it is handed out (not counted), or null.
    virtual void SetPool(IZtPoolUnknown* pool) = 0;
};

/// What an element sees of its pool.
class ZTROBOT_KERNEL_API IZtPoolUnknown : public IZtUnknown
{
  public:
    /// Takes back an element whose users have all let go. Any thread.
    /// @param element the element; the pool keeps the reference it already holds.
    /// @return false for null.
    virtual bool ReturnElement(IZtPoolElement* element) = 0;
};

/// A pool that hands out elements of interface T.
/// @tparam T the elements' interface, derived from IZtPoolElement.
template <class T> class IZtPool : public IZtPoolUnknown
{
  public:
    /// Hands out an element made or re-initialised from the creation parameters. Any thread.
    /// @param parameters opaque to the pool, passed to its allocator.
    /// @param element receives the element with one reference for the caller, who gives it
    ///        back with Release (it then returns to the pool).
    /// @return nonzero on success, 0 when none can be made.
    virtual int GetElement(const void* parameters, T** element) = 0;
};

/// Makes and re-initialises the elements of one pool. Called under the pool's lock.
class ZTROBOT_KERNEL_API IZtElementAlloc : public IZtUnknown
{
  public:
    /// Makes a new element.
    /// @param parameters the creation parameters GetElement was given.
    /// @param element receives the new element with a count of 1, which the pool keeps.
    /// @return false if none could be made.
    virtual bool Create(const void* parameters, IZtPoolElement** element) = 0;
    /// Sets a recycled (reset) element from the parameters.
    /// @param element the element (the pool's; no reference passes).
    /// @param parameters the creation parameters GetElement was given.
    virtual void Init(IZtPoolElement* element, const void* parameters) = 0;
};

/// The pool-returning reference count that every pooled element needs, written once.
/// Thread-safe like IZtUnknown: the pool pointer is atomic because the pool clears it from
/// its own thread while a user may be releasing the element.
/// @tparam Interface IZtPoolElement or an interface derived from it.
template <class Interface> class CZtRobotPoolElement : public Interface
{
  public:
    /// Gives one reference back: at 1 (only the pool's left) the element returns to its
    /// pool; at 0 it is deleted. Any thread.
    /// @return the count after the decrement.
    uint32 Release() override
    {
        const uint32 before = this->m_refCount.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1) {
            delete this;
            return 0;
        }
        if (before == 2) {
            IZtPoolUnknown* pool = m_pool.load(std::memory_order_acquire);
            if (pool != nullptr)
                pool->ReturnElement(this);
        }
        return before - 1;
    }

    /// Tells the element which pool takes it back.
    /// @param pool the pool (not counted), or null.
    void SetPool(IZtPoolUnknown* pool) override { m_pool.store(pool, std::memory_order_release); }

  protected:
    /// @return the pool the element returns to, or null.
    IZtPoolUnknown* GetPool() const { return m_pool.load(std::memory_order_acquire); }

  private:
    std::atomic<IZtPoolUnknown*> m_pool{nullptr};
};

/// A pool of elements of interface T (derived from IZtPoolElement), made by an allocator.
/// Thread-safe: GetElement and ReturnElement may be called from any thread; the allocator
/// runs under m_mutex. Elements still in use when the pool is destroyed live on without it.
/// @tparam T the elements' interface.
template <class T> class CZtRobotPool : public IZtPool<T>
{
  public:
    /// An empty pool.
    /// @param allocator makes the elements; the pool takes its own reference.
    /// @param maxCount bounds how many elements the pool makes.
    CZtRobotPool(IZtElementAlloc* allocator, uint32 maxCount) : m_maxCount(maxCount), m_allocator(allocator)
    {
        if (m_allocator != nullptr)
            m_allocator->AddRef();
    }

    /// Releases the pool's reference to every element and to the allocator.
    ~CZtRobotPool() override
    {
        std::deque<IZtPoolElement*> all;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            all.swap(m_all);
            m_free.clear();
        }
        for (IZtPoolElement* element : all) {
            element->SetPool(nullptr);
            element->Release();
        }
        if (m_allocator != nullptr)
            m_allocator->Release();
    }

    /// Hands out an idle element re-initialised from the parameters, or a new one.
    /// @param parameters passed to the allocator.
    /// @param out receives the element with one reference for the caller.
    /// @return 1 on success; 0 when out is null, the pool is full or the allocator failed.
    int GetElement(const void* parameters, T** out) override
    {
        if (out == nullptr || m_allocator == nullptr)
            return 0;
        IZtPoolElement* element = nullptr;
        T* typed = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                element = m_free.front();
                m_free.pop_front();
                m_allocator->Init(element, parameters);
            } else {
                if (m_all.size() >= m_maxCount)
                    return 0;
                if (!m_allocator->Create(parameters, &element) || element == nullptr)
                    return 0;
                m_all.push_back(element);
            }
            typed = dynamic_cast<T*>(element);
            if (typed == nullptr) {
                // The allocator made something else: keep it idle rather than hand it out.
                element->Reset();
                m_free.push_back(element);
                return 0;
            }
        }
        element->SetPool(this);
        element->AddRef();
        *out = typed;
        return 1;
    }

    /// Resets an element whose users have all let go and keeps it idle.
    /// @param element the element.
    /// @return false for null.
    bool ReturnElement(IZtPoolElement* element) override
    {
        if (element == nullptr)
            return false;
        element->Reset();
        element->SetPool(nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(element);
        return true;
    }

    /// @return the number of elements made so far (for owners that report or trim).
    uint32 GetElementCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32>(m_all.size());
    }
    /// @return the number of idle elements now.
    uint32 GetFreeCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32>(m_free.size());
    }

  private:
    std::mutex m_mutex;                 ///< guards m_all and m_free
    std::deque<IZtPoolElement*> m_all;  ///< every element made; the pool's reference to each
    std::deque<IZtPoolElement*> m_free; ///< idle: handed out from the front, returned to the back
    const uint32 m_maxCount;            ///< the most elements the pool makes
    IZtElementAlloc* const m_allocator; ///< owned reference
};
