#pragma once

#include <ZtRobotKernel/ZtRobotMemDataStream.h>
#include <ZtRobotKernel/ZtRobotMemory.h>

#include <list>

// The stream's bytes are its full blocks in order followed by the used part of the write
// block. Not thread-safe: one thread at a time.
class CZtRobotMemDataStream : public IZtRobotMemDataStream
{
  public:
    // Size of every block the stream asks its pool for.
    static constexpr uint32 kBlockSize = 0x100000;

    // Takes a reference to pool (which may be null: the factory then refuses the stream).
    explicit CZtRobotMemDataStream(IZtRobotMemoryBlockPool* pool);
    ~CZtRobotMemDataStream() override;

    int Write(const void* data, uint32 count) override;
    int Rewind() override;
    const uint8* Read(uint32* length) override;
    void EndRead() override;
    uint32 GetSize() override { return m_size; }
    void Clear() override;

  private:
    typedef std::list<IZtRobotMemoryBlock*> BlockList;

    void ReleaseReadBlock();
    void ReleaseWriteBlock();

    IZtRobotMemoryBlockPool* m_pool; // owned reference
    BlockList m_fullBlocks;          // filled completely, each an owned reference
    uint32 m_size = 0;
    IZtRobotMemoryBlock* m_writeBlock = nullptr; // owned reference, or null
    uint8* m_writeData = nullptr;
    uint32 m_writeUsed = 0;
    uint32 m_writeFree = 0;
    BlockList::iterator m_readPosition;         // next full block to read
    IZtRobotMemoryBlock* m_readBlock = nullptr; // owned reference: the last chunk returned
    uint32 m_readRemaining = 0;
};
