/*
 * Keeps up to maxCount blocks of one fixed size, each owning its buffer. GetBlock reuses the
 * oldest idle block or makes a new one. ReturnBlock puts a block back on the idle list stamped
 * with the clock time. Trim releases idle blocks from the back of that list once they have been
 * idle long enough. m_allBlocks holds every block the pool references, in use or idle, and one
 * mutex guards both lists and the owner flag.
 */
#include "memory/ZtRobotFixedMemBlockPool.h"

#include <vector>

CZtRobotFixedMemBlockPool* CZtRobotFixedMemBlockPool::Create(uint32 blockSize, uint32 maxCount,
                                                             double idleSeconds, ZtRobotPoolClock clock)
{
    // A zero size or count, or no clock, makes no pool.
    if (blockSize == 0 || maxCount == 0 || clock == nullptr)
        return nullptr;
    return new CZtRobotFixedMemBlockPool(blockSize, maxCount, idleSeconds, clock);
}

CZtRobotFixedMemBlockPool::CZtRobotFixedMemBlockPool(uint32 blockSize, uint32 maxCount, double idleSeconds,
                                                     ZtRobotPoolClock clock)
    : m_blockSize(blockSize), m_maxCount(maxCount), m_idleSeconds(idleSeconds), m_clock(clock)
{}

CZtRobotFixedMemBlockPool::~CZtRobotFixedMemBlockPool()
{
    // Deleted only when nothing is in use: every block is idle and dies with the pool's reference.
    for (CZtRobotMemoryBlock* block : m_allBlocks)
        block->Release();
}

CZtRobotMemoryBlock* CZtRobotFixedMemBlockPool::TakeIdleBlockLocked()
{
    if (m_idleBlocks.empty())
        return nullptr;
    CZtRobotMemoryBlock* block = m_idleBlocks.front();
    m_idleBlocks.pop_front();
    block->HandOutIdle();
    return block;
}

CZtRobotMemoryBlock* CZtRobotFixedMemBlockPool::GetIdleBlock()
{
    std::lock_guard<std::mutex> lock(m_blocksMutex);
    return TakeIdleBlockLocked();
}

CZtRobotMemoryBlock* CZtRobotFixedMemBlockPool::GetBlock()
{
    {
        std::lock_guard<std::mutex> lock(m_blocksMutex);
        if (CZtRobotMemoryBlock* idle = TakeIdleBlockLocked())
            return idle;
        // All maxCount blocks exist and none is idle, so the request fails instead of waiting.
        if (m_allBlocks.size() >= m_maxCount)
            return nullptr;
    }
    // A new block is made outside the lock (a large buffer may take a system call); the count
    // is checked again when it is attached.
    CZtRobotMemoryBlock* block = new CZtRobotMemoryBlock(CZtRobotMemoryBlock::OwnsBuffer, this);
    block->SetBuffer(new uint8[m_blockSize], m_blockSize);
    {
        std::lock_guard<std::mutex> lock(m_blocksMutex);
        // Another thread may have reached maxCount meanwhile; in that case the new block is
        // released and the call fails.
        if (m_allBlocks.size() < m_maxCount) {
            // One reference stays with m_allBlocks, for the destructor or Trim to release; AddRef
            // adds the one handed to the caller.
            block->AddRef();
            m_allBlocks.insert(block);
            return block;
        }
    }
    block->Release();
    return nullptr;
}

bool CZtRobotFixedMemBlockPool::ReturnBlock(CZtRobotMemoryBlock* block)
{
    // The length is reset outside the lock; the block is not idle yet, so GetBlock cannot hand it
    // out.
    block->ResetLength();
    std::lock_guard<std::mutex> lock(m_blocksMutex);
    // The clock time marks when the block became idle, and Trim measures idleness from it.
    block->Touch(m_clock());
    m_idleBlocks.push_back(block);
    return NothingInUseAfterOwnerLocked();
}

bool CZtRobotFixedMemBlockPool::OwnerLetGo()
{
    std::lock_guard<std::mutex> lock(m_blocksMutex);
    // Set under the same lock ReturnBlock takes, so the two calls see one consistent state.
    m_ownerGone = true;
    return NothingInUseAfterOwnerLocked();
}

void CZtRobotFixedMemBlockPool::Trim(int64 now)
{
    std::vector<CZtRobotMemoryBlock*> freed;
    {
        std::lock_guard<std::mutex> lock(m_blocksMutex);
        while (!m_idleBlocks.empty()) {
            CZtRobotMemoryBlock* newest = m_idleBlocks.back();
            // The difference is divided by 1e9, so clock values are taken as nanoseconds: 3e9
            // apart is 3 seconds.
            const double idleSeconds = static_cast<double>(now - newest->GetTimestamp()) / 1e9;
            // Blocks are pushed at the back on return, so the back is the newest; the loop stops
            // at the first block there that has not been idle for m_idleSeconds.
            if (idleSeconds < m_idleSeconds)
                break;
            m_allBlocks.erase(newest);
            m_idleBlocks.pop_back();
            freed.push_back(newest);
        }
    }
    // Blocks are released after the lock is let go, so freeing their buffers does not hold up
    // other callers.
    for (CZtRobotMemoryBlock* block : freed)
        block->Release();
}

size_t CZtRobotFixedMemBlockPool::GetBlockCount()
{
    std::lock_guard<std::mutex> lock(m_blocksMutex);
    return m_allBlocks.size();
}
