#pragma once

// Kernel-internal side of memory blocks: the pooled block's own operations and the
// interface through which a block goes back to its pool.

#include <ZtRobotKernel/ZtRobotMemory.h>

#include <atomic>
#include <typeinfo>

// Implemented by pools as a second base (it does not derive from IZtUnknown).
class IZtRobotMemoryBlockParent
{
public:
    virtual ~IZtRobotMemoryBlockParent() {}
    // Called from a pooled block's Release on the releasing thread when the user count has
    // just dropped to the pool's own reference.
    virtual void ReturnBlock(IZtRobotMemoryBlock* block) = 0;
};

// A block made by a pool. In use it carries two references (the pool's and the user's);
// the user's last Release (2 -> 1) hands it back to its parent, the pool's own final
// Release (1 -> 0) deletes it. The count is atomic; the other fields are set by the pool
// that owns the block (under that pool's locks) and read by the block's current user.
class CZtRobotMemoryBlock final : public IZtRobotMemoryBlock
{
public:
    enum : uint32 { OwnsBuffer = 1u << 0 };

    CZtRobotMemoryBlock(uint32 flags, IZtRobotMemoryBlockParent* parent);

    // The pooled block behind an interface pointer, or null for any other kind of block. The
    // class is final, so an exact type match is the whole run-time cast (and cheaper than a
    // dynamic_cast on the hot return path).
    static CZtRobotMemoryBlock* FromInterface(IZtRobotMemoryBlock* block)
    {
        return block != nullptr && typeid(*block) == typeid(CZtRobotMemoryBlock) ? static_cast<CZtRobotMemoryBlock*>(block)
                                                                                  : nullptr;
    }

    ~CZtRobotMemoryBlock() override;

    uint32 Release() override;

    // Hands out an idle block: count 1 (the pool's) to 2. An idle block is reachable only
    // through its pool's idle queue, under the pool's lock, so nobody else can change the count
    // meanwhile and a plain store does what an atomic increment would.
    void HandOutIdle() { m_refCount.store(2, std::memory_order_relaxed); }
    uint8* GetBuffer(uint32* length) override;

    // data = buffer; capacity = length = size.
    void SetBuffer(uint8* buffer, uint32 size);
    // False and no change when length exceeds the capacity.
    bool SetLength(uint32 length);
    void ResetLength() { m_length = m_capacity; }
    uint32 GetCapacity() const { return m_capacity; }

    void SetParent(IZtRobotMemoryBlockParent* parent) { m_parent.store(parent, std::memory_order_release); }
    IZtRobotMemoryBlockParent* GetParent() const { return m_parent.load(std::memory_order_acquire); }
    void SetChunk(void* chunk) { m_chunk = chunk; }
    void* GetChunk() const { return m_chunk; }

    // Idle-since time, monotonic nanoseconds (the pool's clock).
    void Touch(int64 now) { m_timestamp = now; }
    int64 GetTimestamp() const { return m_timestamp; }

private:
    uint8* m_data;
    uint32 m_capacity;
    uint32 m_length;
    // Atomic: a pool being destroyed clears it while a user on another thread may release.
    std::atomic<IZtRobotMemoryBlockParent*> m_parent;
    void* m_chunk;
    uint32 m_flags;
    int64 m_timestamp;
};

// A view of length bytes of another block (or of caller memory). Holds one reference to
// its source block for its whole life.
class CZtRobotProtocolMemBlock final : public IZtRobotMemoryBlock
{
public:
    CZtRobotProtocolMemBlock(IZtRobotMemoryBlock* source, uint8* data, uint32 length);
    ~CZtRobotProtocolMemBlock() override;

    uint8* GetBuffer(uint32* length) override;

private:
    IZtRobotMemoryBlock* m_source;
    uint8* m_data;
    uint32 m_length;
};
