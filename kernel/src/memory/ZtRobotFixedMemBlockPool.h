#pragma once

// One size class: blocks of one capacity, reused first in, first out.

#include "memory/ZtRobotMemoryBlock.h"

#include <deque>
#include <mutex>
#include <set>

// The monotonic clock in nanoseconds that stamps idle blocks; tests pass their own to check
// the idle rule without waiting.
typedef int64 (*ZtRobotPoolClock)();

// Thread-safe. Made with a reference count of 1; the random-size pool holds that reference.
// Blocks in use keep the pool alive (IZtRobotMemoryBlockParent), so a class dropped by the
// random-size pool's end lives on until its last block comes back.
class CZtRobotFixedMemBlockPool final : public IZtUnknown, public IZtRobotMemoryBlockParent
{
  public:
    // Null when blockSize or maxCount is 0.
    static CZtRobotFixedMemBlockPool* Create(uint32 blockSize, uint32 maxCount, double idleSeconds,
                                             ZtRobotPoolClock clock);

    // A block with count 2 (pool + caller) and length = capacity, or null at the maximum count.
    CZtRobotMemoryBlock* GetBlock();
    // The idle block at the front, handed out like GetBlock, or null when none is idle. Never
    // allocates, so a caller may hold its own lock around it.
    CZtRobotMemoryBlock* GetIdleBlock();
    // Frees idle blocks once the most recently returned one has been idle for the idle time
    // at now (monotonic nanoseconds).
    void Trim(int64 now);
    // Blocks made and still attached, in use or idle.
    size_t GetBlockCount();
    uint32 GetBlockSize() const { return m_blockSize; }

    uint32 Release() override { return ReleaseOwnerReference(m_refCount); }

  private:
    bool ReturnBlock(CZtRobotMemoryBlock* block) override;
    bool OwnerLetGo() override;
    // Under m_blocksMutex: the owner has let go and every block is idle.
    bool NothingInUseAfterOwnerLocked() const
    {
        return m_ownerGone && m_idleBlocks.size() == m_allBlocks.size();
    }
    CZtRobotMemoryBlock* TakeIdleBlockLocked();

    CZtRobotFixedMemBlockPool(uint32 blockSize, uint32 maxCount, double idleSeconds, ZtRobotPoolClock clock);
    ~CZtRobotFixedMemBlockPool() override;

    const uint32 m_blockSize;
    const uint32 m_maxCount;
    // Guards m_allBlocks, m_idleBlocks and m_ownerGone. Held only for queue and set operations:
    // new blocks are made and old ones freed outside it.
    std::mutex m_blocksMutex;
    bool m_ownerGone = false;
    std::set<CZtRobotMemoryBlock*> m_allBlocks;
    std::deque<CZtRobotMemoryBlock*> m_idleBlocks; // hand out from the front, return to the back
    const double m_idleSeconds;
    const ZtRobotPoolClock m_clock;
};
