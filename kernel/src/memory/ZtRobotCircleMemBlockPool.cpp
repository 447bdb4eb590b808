/*
 * Hands out memory blocks carved one after another from 24 MiB chunks. GetBlock picks, under the
 * pool lock, the first active chunk with room. It moves full chunks that still have blocks in use
 * to the waiting list, and makes a new chunk when none is left. It then carves under that chunk's
 * lock. ReturnBlock keeps each block object as a spare; when a waiting chunk's last block comes
 * back, it resets the chunk and puts it back on the active list. m_holds counts the owner and
 * every block out.
 */
#include "memory/ZtRobotCircleMemBlockPool.h"

#include <memory>

struct CZtRobotCircleMemBlockPool::Chunk
{
    std::mutex mutex;                            // guards every field below
    std::list<CZtRobotMemoryBlock*> spareBlocks; // block objects to reuse for the next carve
    std::set<CZtRobotMemoryBlock*> blocksInUse;
    std::unique_ptr<uint8[]> base;
    uint32 capacity = 0;
    uint8* nextFree = nullptr;
    uint32 remaining = 0;
    bool active = true;

    void ResetLocked()
    {
        nextFree = base.get();
        remaining = capacity;
    }
};

CZtRobotCircleMemBlockPool::CZtRobotCircleMemBlockPool()
{
    for (int i = 0; i < InitialChunkCount; ++i)
        m_activeChunks.push_back(MakeChunk());
}

CZtRobotCircleMemBlockPool::Chunk* CZtRobotCircleMemBlockPool::MakeChunk()
{
    // The chunk is held by unique_ptr until its buffer is allocated, so a failed allocation does
    // not leak it.
    std::unique_ptr<Chunk> chunk(new Chunk);
    chunk->base.reset(new uint8[ChunkSize]);
    chunk->capacity = ChunkSize;
    chunk->ResetLocked();
    chunk->active = true;
    return chunk.release();
}

CZtRobotCircleMemBlockPool::~CZtRobotCircleMemBlockPool()
{
    // No block is in use: only spare block objects remain.
    for (std::list<Chunk*>* chunks : {&m_activeChunks, &m_waitingChunks}) {
        for (Chunk* chunk : *chunks) {
            // Only spare block objects are released here; the pixel memory goes with each chunk's
            // base.
            for (CZtRobotMemoryBlock* block : chunk->spareBlocks)
                block->Release();
            delete chunk;
        }
    }
}

bool CZtRobotCircleMemBlockPool::GetBlock(uint32 length, IZtRobotMemoryBlock** block)
{
    // A block must fit in one chunk, so 0x1800000 bytes is the largest length accepted.
    if (block == nullptr || length > ChunkSize)
        return false;

    Chunk* chosen = nullptr;
    {
        std::lock_guard<std::mutex> poolLock(m_chunksMutex);
        while (!m_activeChunks.empty() && chosen == nullptr) {
            Chunk* chunk = m_activeChunks.front();
            std::lock_guard<std::mutex> chunkLock(chunk->mutex);
            // Example: take a chunk with 2 MiB left and a 4 MiB request. The chunk moves to
            // waiting if blocks are still out, or is reset to its full 24 MiB if none are.
            if (length <= chunk->remaining) {
                chosen = chunk;
            } else if (chunk->blocksInUse.empty()) {
                chunk->ResetLocked();
                chunk->active = true;
                chosen = chunk; // it fits now: length is not above the chunk size
            } else {
                chunk->active = false;
                m_activeChunks.pop_front();
                m_waitingChunks.push_back(chunk);
            }
        }
        if (chosen == nullptr) {
            // Every active chunk was full and in use, so the pool grows by one chunk; no chunk is
            // freed before the pool itself.
            chosen = MakeChunk();
            m_activeChunks.push_back(chosen);
        }
    }

    CZtRobotMemoryBlock* carved = nullptr;
    {
        std::lock_guard<std::mutex> chunkLock(chosen->mutex);
        // Another thread may have carved from the chunk since the pool lock was let go.
        if (length > chosen->remaining)
            return false;
        if (!chosen->spareBlocks.empty()) {
            carved = chosen->spareBlocks.front();
            chosen->spareBlocks.pop_front();
        } else {
            // A new block object is made only when the chunk has no spare one, and the chunk keeps
            // it for later carves.
            carved = new CZtRobotMemoryBlock(0, this);
        }
        carved->SetChunk(chosen);
        carved->SetBuffer(chosen->nextFree, length);
        chosen->nextFree += length;
        chosen->remaining -= length;
        chosen->blocksInUse.insert(carved);
        // The reference added here is the caller's; the hold counts the block as out until
        // ReturnBlock.
        carved->AddRef();
        m_holds.fetch_add(1, std::memory_order_relaxed);
    }
    *block = carved;
    return true;
}

bool CZtRobotCircleMemBlockPool::OwnerLetGo()
{
    return m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

bool CZtRobotCircleMemBlockPool::ReturnBlock(CZtRobotMemoryBlock* pooled)
{
    Chunk* chunk = static_cast<Chunk*>(pooled->GetChunk());

    bool reactivate = false;
    {
        std::lock_guard<std::mutex> chunkLock(chunk->mutex);
        chunk->blocksInUse.erase(pooled);
        chunk->spareBlocks.push_back(pooled);
        // A chunk that is still active is not reset here; GetBlock resets it when it reaches the
        // front with nothing in use.
        if (chunk->blocksInUse.empty() && !chunk->active) {
            chunk->active = true;
            chunk->ResetLocked();
            reactivate = true;
        }
    }
    // The chunk lock is let go before the pool lock is taken, which keeps the pool-then-chunk
    // order.
    if (reactivate) {
        std::lock_guard<std::mutex> poolLock(m_chunksMutex);
        m_waitingChunks.remove(chunk);
        m_activeChunks.push_back(chunk);
    }
    // True only when this return dropped the last hold, after the owner had already let go.
    return m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

size_t CZtRobotCircleMemBlockPool::GetActiveChunkCount()
{
    std::lock_guard<std::mutex> lock(m_chunksMutex);
    return m_activeChunks.size();
}

size_t CZtRobotCircleMemBlockPool::GetWaitingChunkCount()
{
    std::lock_guard<std::mutex> lock(m_chunksMutex);
    return m_waitingChunks.size();
}

bool ZtCreateRobotCircleMemoryBlockPool(IZtRobotMemoryBlockPool** pool)
{
    if (pool == nullptr)
        return false;
    *pool = new CZtRobotCircleMemBlockPool();
    return true;
}
