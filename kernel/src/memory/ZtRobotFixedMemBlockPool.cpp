#include "memory/ZtRobotFixedMemBlockPool.h"

CZtRobotFixedMemBlockPool* CZtRobotFixedMemBlockPool::Create(uint32 blockSize, uint32 maxCount,
                                                              double idleSeconds, ZtRobotPoolClock clock)
{
    if (blockSize == 0 || maxCount == 0 || clock == nullptr)
        return nullptr;
    return new CZtRobotFixedMemBlockPool(blockSize, maxCount, idleSeconds, clock);
}

CZtRobotFixedMemBlockPool::CZtRobotFixedMemBlockPool(uint32 blockSize, uint32 maxCount, double idleSeconds,
                                                     ZtRobotPoolClock clock)
    : m_blockSize(blockSize), m_maxCount(maxCount), m_idleSeconds(idleSeconds), m_clock(clock)
{
}

CZtRobotFixedMemBlockPool::~CZtRobotFixedMemBlockPool()
{
    // The last hold is gone, so every block is idle: each dies with the pool's reference.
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
    HoldForBlock();
    return block;
}

CZtRobotMemoryBlock* CZtRobotFixedMemBlockPool::GetIdleBlock()
{
    std::lock_guard<std::mutex> lock(m_blocksLock);
    return TakeIdleBlockLocked();
}

CZtRobotMemoryBlock* CZtRobotFixedMemBlockPool::GetBlock()
{
    std::lock_guard<std::mutex> lock(m_blocksLock);
    if (CZtRobotMemoryBlock* idle = TakeIdleBlockLocked())
        return idle;
    if (m_allBlocks.size() >= m_maxCount)
        return nullptr;
    CZtRobotMemoryBlock* block = new CZtRobotMemoryBlock(CZtRobotMemoryBlock::OwnsBuffer, this);
    block->SetBuffer(new uint8[m_blockSize], m_blockSize);
    block->AddRef();
    HoldForBlock();
    m_allBlocks.insert(block);
    return block;
}

void CZtRobotFixedMemBlockPool::ReturnBlock(CZtRobotMemoryBlock* block)
{
    block->ResetLength();
    std::lock_guard<std::mutex> lock(m_blocksLock);
    block->Touch(m_clock());
    m_idleBlocks.push_back(block);
}

void CZtRobotFixedMemBlockPool::Trim(int64 now)
{
    std::lock_guard<std::mutex> lock(m_blocksLock);
    while (!m_idleBlocks.empty()) {
        CZtRobotMemoryBlock* newest = m_idleBlocks.back();
        const double idleSeconds = static_cast<double>(now - newest->GetTimestamp()) / 1e9;
        if (idleSeconds < m_idleSeconds)
            break;
        m_allBlocks.erase(newest);
        m_idleBlocks.pop_back();
        newest->Release();
    }
}

size_t CZtRobotFixedMemBlockPool::GetBlockCount()
{
    std::lock_guard<std::mutex> lock(m_blocksLock);
    return m_allBlocks.size();
}
