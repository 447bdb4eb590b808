/*
 * A byte stream kept in blocks taken from a pool. Write fills the current write block and moves
 * each full one onto a list. Rewind sets the read walk to the start. Each Read then returns one
 * whole chunk: first the listed blocks, then the used part of the write block. A reference is held
 * on the last chunk returned, so its bytes stay valid until the next Read, EndRead or destruction.
 * m_readRemaining starts at zero, so Read returns nothing until Rewind is called.
 */
#include "stream/ZtRobotMemDataStreamImpl.h"

#include <algorithm>
#include <cstring>
#include <limits>

CZtRobotMemDataStream::CZtRobotMemDataStream(IZtRobotMemoryBlockPool* pool) : m_pool(pool)
{
    if (m_pool != nullptr)
        m_pool->AddRef();
    // The list is empty, so end() means no full block is left to read.
    m_readPosition = m_fullBlocks.end();
}

CZtRobotMemDataStream::~CZtRobotMemDataStream()
{
    // Clear drops the written blocks. The read reference goes separately, since Clear keeps it.
    // The pool goes last, after every block it handed out.
    Clear();
    ReleaseReadBlock();
    if (m_pool != nullptr)
        m_pool->Release();
}

void CZtRobotMemDataStream::ReleaseReadBlock()
{
    if (m_readBlock != nullptr) {
        m_readBlock->Release();
        m_readBlock = nullptr;
    }
}

void CZtRobotMemDataStream::ReleaseWriteBlock()
{
    if (m_writeBlock != nullptr) {
        m_writeBlock->Release();
        m_writeBlock = nullptr;
    }
    m_writeData = nullptr;
    m_writeUsed = 0;
    m_writeFree = 0;
}

int CZtRobotMemDataStream::Write(const void* data, uint32 count)
{
    if (count == 0)
        return 0;
    // The size is 32-bit: refuse what it could not count rather than wrap.
    if (data == nullptr || count > std::numeric_limits<uint32>::max() - m_size)
        return -1;
    const uint8* source = static_cast<const uint8*>(data);
    while (count > 0) {
        if (m_writeBlock == nullptr) {
            IZtRobotMemoryBlock* block = nullptr;
            if (m_pool == nullptr || !m_pool->GetBlock(kBlockSize, &block) || block == nullptr)
                return -1;
            uint32 length = 0;
            uint8* bytes = block->GetBuffer(&length);
            if (bytes == nullptr || length == 0) {
                block->Release();
                return -1;
            }
            m_writeBlock = block;
            m_writeData = bytes;
            m_writeUsed = 0;
            m_writeFree = length;
        }
        // Example: if blocks hold 0x100000 bytes, writing 0x180000 to an empty stream fills one
        // block, which moves to the list, and leaves 0x80000 in a second write block.
        const uint32 part = std::min(count, m_writeFree);
        std::memcpy(m_writeData + m_writeUsed, source, part);
        m_writeUsed += part;
        m_writeFree -= part;
        m_size += part;
        source += part;
        count -= part;
        if (m_writeFree == 0) {
            // m_writeFree is already zero, so the next loop pass or Write fetches a fresh block.
            m_fullBlocks.push_back(m_writeBlock); // the list takes over the reference
            m_writeBlock = nullptr;
            m_writeData = nullptr;
            m_writeUsed = 0;
        }
    }
    return 0;
}

int CZtRobotMemDataStream::Rewind()
{
    m_readPosition = m_fullBlocks.begin();
    ReleaseReadBlock();
    m_readRemaining = m_size;
    return 0;
}

const uint8* CZtRobotMemDataStream::Read(uint32* length)
{
    uint32 ignored = 0;
    uint32& out = length != nullptr ? *length : ignored;
    out = 0;
    if (m_readRemaining == 0)
        return nullptr;
    IZtRobotMemoryBlock* block = nullptr;
    const uint8* bytes = nullptr;
    uint32 chunk = 0;
    if (m_readPosition != m_fullBlocks.end()) {
        block = *m_readPosition;
        ++m_readPosition;
        bytes = block->GetBuffer(&chunk);
    } else if (m_writeBlock != nullptr) {
        block = m_writeBlock;
        bytes = m_writeData;
        chunk = m_writeUsed;
    } else {
        return nullptr;
    }
    // AddRef comes before the release, so returning the write block twice never drops its last
    // reference.
    block->AddRef();
    ReleaseReadBlock();
    m_readBlock = block;
    // Bytes appended after Rewind may make a chunk longer than what was left to read.
    m_readRemaining -= std::min(m_readRemaining, chunk);
    out = chunk;
    return bytes;
}

void CZtRobotMemDataStream::EndRead()
{
    m_readPosition = m_fullBlocks.end();
    ReleaseReadBlock();
}

void CZtRobotMemDataStream::Clear()
{
    m_size = 0;
    ReleaseWriteBlock();
    for (IZtRobotMemoryBlock* block : m_fullBlocks)
        block->Release();
    m_fullBlocks.clear();
    m_readPosition = m_fullBlocks.end();
    // Nothing is left to read; the last chunk stays valid until the next Read.
    m_readRemaining = 0;
}

bool ZtCreateRobotMemDataStream(IZtRobotMemoryBlockPool* pool, IZtRobotMemDataStream** stream)
{
    if (stream == nullptr)
        return false;
    CZtRobotMemDataStream* created = new CZtRobotMemDataStream(pool);
    if (pool == nullptr) {
        // The stream was built only to be released: the caller gets null and false.
        created->Release();
        *stream = nullptr;
        return false;
    }
    *stream = created;
    return true;
}
