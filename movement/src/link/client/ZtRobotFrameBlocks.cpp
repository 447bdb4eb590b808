#include "client/ZtRobotFrameBlocks.h"

#include <new>

namespace {

// A block that owns its bytes and frees them with its last reference.
class CZtRobotOwnedFrameBlock final : public IZtRobotMemoryBlock
{
  public:
    static CZtRobotOwnedFrameBlock* Create(uint32 length)
    {
        uint8* data = new (std::nothrow) uint8[length];
        if (data == nullptr)
            return nullptr;
        return new (std::nothrow) CZtRobotOwnedFrameBlock(data, length);
    }

    uint8* GetBuffer(uint32* length) override
    {
        *length = m_length;
        return m_data;
    }

  private:
    CZtRobotOwnedFrameBlock(uint8* data, uint32 length) : m_data(data), m_length(length) {}
    ~CZtRobotOwnedFrameBlock() override { delete[] m_data; }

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
