#pragma once

// The circle pool: blocks carved back to back from large chunks; a chunk's space comes
// back only as a whole, once every block carved from it has come back.

#include "memory/ZtRobotMemoryBlock.h"

#include <list>
#include <mutex>
#include <set>

// Thread-safe. Lock order: m_chunksMutex, then a chunk's lock; never the reverse.
class CZtRobotCircleMemBlockPool final : public IZtRobotMemoryBlockPool, public IZtRobotMemoryBlockParent
{
  public:
    static constexpr uint32 ChunkSize = 0x1800000; // 24 MiB
    static constexpr int InitialChunkCount = 4;

    CZtRobotCircleMemBlockPool();
    // Runs once the owners' references are gone and every block handed out has come back (see
    // IZtRobotMemoryBlockParent), so no block can point into a freed chunk.
    ~CZtRobotCircleMemBlockPool() override;

    uint32 Release() override { return ReleaseOwnerReference(m_refCount); }

    bool GetBlock(uint32 length, IZtRobotMemoryBlock** block) override;
    // Does nothing: chunks live as long as the pool.
    void Recycle() override {}
    // Chunks on the active / waiting list.
    size_t GetActiveChunkCount();
    size_t GetWaitingChunkCount();

  private:
    bool ReturnBlock(CZtRobotMemoryBlock* block) override;
    bool OwnerLetGo() override;

    struct Chunk;
    Chunk* MakeChunk();

    std::mutex m_chunksMutex;          // guards m_activeChunks and m_waitingChunks
    std::list<Chunk*> m_activeChunks;  // new blocks are carved from these, front first
    std::list<Chunk*> m_waitingChunks; // full, with blocks still in use
    // The owner's hold plus one per block in use; the last one to go deletes the pool. Atomic:
    // returns take only their chunk's lock.
    std::atomic<uint32> m_holds{1};
};
