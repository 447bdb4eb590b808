#pragma once

// The generic element pool: elements released by their last user go back to the pool,
// cleared, and are handed out again instead of being freed. Data values and surfaces use it.

#include <ZtRobotKernel/ZtRobotObject.h>

#include <atomic>
#include <deque>
#include <mutex>

class IZtPoolUnknown;

// Base of pooled elements. An element in use holds the pool's reference plus its users';
// when the last user lets go (count 2 -> 1) it goes back to its pool.
class ZTROBOT_KERNEL_API IZtPoolElement : public IZtUnknown
{
  public:
    // Clears the element's content (called when it goes back to the pool).
    virtual void Reset() = 0;
    // The pool the element belongs to while it is handed out, or null.
    virtual void SetPool(IZtPoolUnknown* pool) = 0;
};

// What an element sees of its pool.
class ZTROBOT_KERNEL_API IZtPoolUnknown : public IZtUnknown
{
  public:
    // Takes back an element whose users have all let go; false for null.
    virtual bool ReturnElement(IZtPoolElement* element) = 0;
};

template <class T> class IZtPool : public IZtPoolUnknown
{
  public:
    // Hands out an element made or re-initialised from the opaque creation parameters;
    // *element then carries one reference for the caller. Nonzero on success.
    virtual int GetElement(const void* parameters, T** element) = 0;
};

// Makes and re-initialises the elements of one pool. Called under the pool's lock.
class ZTROBOT_KERNEL_API IZtElementAlloc : public IZtUnknown
{
  public:
    // A new element (count 1) set from the parameters; false if none could be made.
    virtual bool Create(const void* parameters, IZtPoolElement** element) = 0;
    // Sets a recycled (reset) element from the parameters.
    virtual void Init(IZtPoolElement* element, const void* parameters) = 0;
};

// The pool-returning reference count that every pooled element needs, written once.
// Interface is IZtPoolElement or an interface derived from it.
// Thread-safe like IZtUnknown: the pool pointer is atomic because the pool clears it from
// its own thread while a user may be releasing the element.
template <class Interface> class CZtRobotPoolElement : public Interface
{
  public:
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

    void SetPool(IZtPoolUnknown* pool) override { m_pool.store(pool, std::memory_order_release); }

  protected:
    IZtPoolUnknown* GetPool() const { return m_pool.load(std::memory_order_acquire); }

  private:
    std::atomic<IZtPoolUnknown*> m_pool{nullptr};
};

// A pool of elements of interface T (derived from IZtPoolElement), made by an allocator.
// Thread-safe: GetElement and ReturnElement may be called from any thread; the allocator
// runs under m_mutex. Elements still in use when the pool is destroyed live on without it.
template <class T> class CZtRobotPool : public IZtPool<T>
{
  public:
    // Takes a reference to allocator. maxCount bounds how many elements the pool makes.
    CZtRobotPool(IZtElementAlloc* allocator, uint32 maxCount) : m_maxCount(maxCount), m_allocator(allocator)
    {
        if (m_allocator != nullptr)
            m_allocator->AddRef();
    }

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

    // Elements made so far / idle now (for owners that report or trim).
    uint32 GetElementCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32>(m_all.size());
    }
    uint32 GetFreeCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32>(m_free.size());
    }

  private:
    std::mutex m_mutex;                 // guards m_all and m_free
    std::deque<IZtPoolElement*> m_all;  // every element made; the pool's reference to each
    std::deque<IZtPoolElement*> m_free; // idle: handed out from the front, returned to the back
    const uint32 m_maxCount;
    IZtElementAlloc* const m_allocator; // owned reference
};
