#include "memory/ZtRobotMemoryBlock.h"

#include "ZtPlatform.h"

CZtRobotMemoryBlock::CZtRobotMemoryBlock(uint32 flags, IZtRobotMemoryBlockParent* parent)
    : m_data(nullptr), m_capacity(0), m_length(0), m_parent(parent), m_chunk(nullptr), m_flags(flags),
      m_timestamp(ZtPlatform::CoarseMonotonicNanoseconds())
{}

CZtRobotMemoryBlock::~CZtRobotMemoryBlock()
{
    if (m_flags & OwnsBuffer)
        delete[] m_data;
}

uint32 CZtRobotMemoryBlock::Release()
{
    // The common case: the caller holds the only user reference (count 2, its own and the
    // pool's). Nobody else can change the count then (a pool touches only idle blocks), so a
    // plain store stands for the atomic decrement. The acquire load still orders this return
    // after other users' earlier releases.
    if (m_parent != nullptr && m_refCount.load(std::memory_order_acquire) == 2) {
        m_refCount.store(1, std::memory_order_relaxed);
        // Nobody else reaches the block until its parent has it back, and the parent cannot go
        // away before that (see IZtRobotMemoryBlockParent).
        m_parent->TakeBack(this);
        return 1;
    }
    const uint32 before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 2) {
        if (m_parent != nullptr)
            m_parent->TakeBack(this);
    } else if (before == 1) {
        delete this;
    }
    return before - 1;
}

uint8* CZtRobotMemoryBlock::GetBuffer(uint32* length)
{
    if (length != nullptr)
        *length = m_length;
    return m_data;
}

void CZtRobotMemoryBlock::SetBuffer(uint8* buffer, uint32 size)
{
    m_data = buffer;
    m_capacity = size;
    m_length = size;
}

bool CZtRobotMemoryBlock::SetLength(uint32 length)
{
    if (length > m_capacity)
        return false;
    m_length = length;
    return true;
}

CZtRobotProtocolMemBlock::CZtRobotProtocolMemBlock(IZtRobotMemoryBlock* source, uint8* data, uint32 length)
    : m_source(source), m_data(data), m_length(length)
{
    if (m_source != nullptr)
        m_source->AddRef();
}

CZtRobotProtocolMemBlock::~CZtRobotProtocolMemBlock()
{
    if (m_source != nullptr) {
        m_source->Release();
        m_source = nullptr;
    }
}

uint8* CZtRobotProtocolMemBlock::GetBuffer(uint32* length)
{
    if (length != nullptr)
        *length = m_length;
    return m_data;
}

bool ZtCreateRobotCustomMemBlock(IZtRobotMemoryBlock* source, uint8* data, uint32 length,
                                 IZtRobotMemoryBlock** block)
{
    if (block == nullptr)
        return false;
    *block = new CZtRobotProtocolMemBlock(source, data, length);
    return true;
}
