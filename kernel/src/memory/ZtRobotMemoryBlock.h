#pragma once

// Kernel-internal side of memory blocks: the pooled block's own operations and the
// interface through which a block goes back to its pool.

#include <ZtRobotKernel/ZtRobotMemory.h>

#include <atomic>

class CZtRobotMemoryBlock;

// Implemented by pools as a second base (it does not derive from IZtUnknown).
//
// Lifetime: a pool whose owner lets go while some of its blocks are still in use stays until
// the last of them comes back, so a block in use always reaches a live parent; whichever of
// the owner's release and the last return comes second deletes the pool. Each pool decides
// that under its own locks (see OwnerLetGo and ReturnBlock).
class IZtRobotMemoryBlockParent
{
  public:
    virtual ~IZtRobotMemoryBlockParent() {}

    // Called from a pooled block's Release on the releasing thread when the user count has just
    // dropped to the pool's own reference. The parent may be deleted during the call; the block
    // must not be touched afterwards.
    void TakeBack(CZtRobotMemoryBlock* block)
    {
        if (ReturnBlock(block))
            delete this;
    }

  protected:
    // Puts a block back among the idle ones (its user count is the pool's reference alone).
    // True when the owner has let go and no block is in use any more: the pool is deleted.
    virtual bool ReturnBlock(CZtRobotMemoryBlock* block) = 0;
    // The owner's last reference is gone. True when no block is in use: the pool is deleted
    // now; otherwise the last return deletes it.
    virtual bool OwnerLetGo() = 0;

    // IZtUnknown::Release for a parent that is also a reference-counted object.
    uint32 ReleaseOwnerReference(std::atomic<uint32>& ownerCount)
    {
        const uint32 before = ownerCount.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1 && OwnerLetGo())
            delete this;
        return before - 1;
    }
};

// A block made by a pool. In use it carries two references (the pool's and the user's);
// the user's last Release (2 -> 1) hands it back to its parent, the pool's own final
// Release (1 -> 0) deletes it. The count is atomic; the other fields are set by the pool
// that owns the block (under that pool's locks) and read by the block's current user.
class CZtRobotMemoryBlock final : public IZtRobotMemoryBlock
{
  public:
    enum : uint32
    {
        OwnsBuffer = 1u << 0
    };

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
    // Fixed for the block's life; a block in use keeps its parent alive (see above).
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
