#include "client/ZtRobotFrameBlocks.h"

#include "ZtPlatform.h"

#include <new>

namespace {

// A block that owns its bytes and frees them with its last reference. The bytes are whole
// pages from the system, so they go back to it when freed: the C library's allocator would
// keep megabytes of freed large blocks for later use.
class CZtRobotOwnedFrameBlock final : public IZtRobotMemoryBlock
{
  public:
    static CZtRobotOwnedFrameBlock* Create(uint32 length)
    {
        uint8* data = static_cast<uint8*>(ZtPlatform::AllocatePages(length));
        if (data == nullptr)
            return nullptr;
        CZtRobotOwnedFrameBlock* block = new (std::nothrow) CZtRobotOwnedFrameBlock(data, length);
        if (block == nullptr)
            ZtPlatform::FreePages(data, length);
        return block;
    }

    uint8* GetBuffer(uint32* length) override
    {
        *length = m_length;
        return m_data;
    }

  private:
    CZtRobotOwnedFrameBlock(uint8* data, uint32 length) : m_data(data), m_length(length) {}
    ~CZtRobotOwnedFrameBlock() override { ZtPlatform::FreePages(m_data, m_length); }

    uint8* const m_data;
    const uint32 m_length;
};

} // namespace

namespace ZtRobotFrameBlocks {

bool GetFrameBlock(IZtRobotMemoryBlockPool* pool, uint32 length, IZtRobotMemoryBlock** block)
{
    *block = nullptr;
    if (length <= kLargeFrameBytes)
        return pool != nullptr && pool->GetBlock(length, block) && *block != nullptr;
    *block = CZtRobotOwnedFrameBlock::Create(length);
    return *block != nullptr;
}

} // namespace ZtRobotFrameBlocks
