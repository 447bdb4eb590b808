#pragma once

// Kernel-internal side of memory blocks: the pooled block's own operations and the
// interface through which a block goes back to its pool.

#include <ZtRobotKernel/ZtRobotMemory.h>

#include <atomic>

class CZtRobotMemoryBlock;

// Implemented by pools as a second base (it does not derive from IZtUnknown).
//
// Lifetime: a parent is kept alive by holds, one for its owner and one for every block it has
// handed out. The owner gives its hold up with ReleaseOwnerReference (when its reference count
// reaches 0); a block gives its hold up when it comes back. The last hold deletes the parent,
// so a block in use always reaches a live parent, and a pool released while its blocks are
// still out goes away only when the last of them returns. The hold count is atomic.
class IZtRobotMemoryBlockParent
{
public:
    virtual ~IZtRobotMemoryBlockParent() {}

    // The block being handed out keeps the parent alive until it comes back. The caller holds
    // a hold or a reference already.
    void HoldForBlock() { m_holds.fetch_add(1, std::memory_order_relaxed); }

    // Called from a pooled block's Release on the releasing thread when the user count has just
    // dropped to the pool's own reference: the block goes back, then its hold. The parent may be
    // deleted during the call; the block must not be touched afterwards.
    void TakeBack(CZtRobotMemoryBlock* block)
    {
        ReturnBlock(block);
        DropHold();
    }

protected:
    // Puts a block back among the idle ones (its user count is the pool's reference alone).
    virtual void ReturnBlock(CZtRobotMemoryBlock* block) = 0;

    // IZtUnknown::Release for a parent that is also a reference-counted object: the owners'
    // count reaching 0 gives up the owner's hold instead of deleting at once.
    uint32 ReleaseOwnerReference(std::atomic<uint32>& ownerCount)
    {
        const uint32 before = ownerCount.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1)
            DropHold();
        return before - 1;
    }

private:
    void DropHold()
    {
        if (m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    std::atomic<uint32> m_holds{1};  // the owner's hold + one per block handed out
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

    IZtRobotMemoryBlockParent* GetParent() const { return m_parent; }
    void SetChunk(void* chunk) { m_chunk = chunk; }
    void* GetChunk() const { return m_chunk; }

    // Idle-since time, monotonic nanoseconds (the pool's clock).
    void Touch(int64 now) { m_timestamp = now; }
    int64 GetTimestamp() const { return m_timestamp; }

private:
    uint8* m_data;
    uint32 m_capacity;
    uint32 m_length;
    // Fixed for the block's life; a block in use holds its parent alive (see above).
    IZtRobotMemoryBlockParent* const m_parent;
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
