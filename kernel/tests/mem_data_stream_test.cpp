// The memory data stream over a real block pool: chunking at 1 MiB, rereading, clearing,
// a pool that runs dry, and a block value made from a stream.
#include "stream/ZtRobotMemDataStreamImpl.h"

#include <ZtRobotKernel/ZtRobotDataValue.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

constexpr uint32 kBlock = CZtRobotMemDataStream::kBlockSize;

// A real random-size pool that stops giving blocks after a budget: the only way to see
// the stream meet an empty pool.
class CBudgetPool : public IZtRobotMemoryBlockPool
{
  public:
    explicit CBudgetPool(int budget) : m_budget(budget)
    {
        EXPECT_TRUE(ZtCreateRobotMemoryBlockPool(&m_real));
    }
    ~CBudgetPool() override { m_real->Release(); }
    bool GetBlock(uint32 length, IZtRobotMemoryBlock** block) override
    {
        if (m_budget <= 0)
            return false;
        --m_budget;
        return m_real->GetBlock(length, block);
    }
    void Recycle() override {}

  private:
    IZtRobotMemoryBlockPool* m_real = nullptr;
    int m_budget;
};

class MemDataStream : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pool));
        ASSERT_TRUE(ZtCreateRobotMemDataStream(pool, &stream));
    }
    void TearDown() override
    {
        stream->Release();
        pool->Release();
    }

    // Every chunk of one reading pass, and the bytes they hold.
    std::vector<uint32> ReadAll(std::vector<uint8>* bytes = nullptr)
    {
        std::vector<uint32> chunks;
        stream->Rewind();
        uint32 length = 0;
        while (const uint8* chunk = stream->Read(&length)) {
            chunks.push_back(length);
            if (bytes != nullptr)
                bytes->insert(bytes->end(), chunk, chunk + length);
            if (chunks.size() > 64)
                break; // a stream that never ends is the fault under test
        }
        EXPECT_EQ(length, 0u);
        stream->EndRead();
        return chunks;
    }

    IZtRobotMemoryBlockPool* pool = nullptr;
    IZtRobotMemDataStream* stream = nullptr;
};

TEST_F(MemDataStream, ChunksFollowTheBlockSize)
{
    struct SCase
    {
        uint32 count;
        std::vector<uint32> chunks;
    };
    const SCase cases[] = {
        {10, {10}},
        {kBlock, {kBlock}},
        {kBlock + 1, {kBlock, 1}},
        {2 * kBlock + 5, {kBlock, kBlock, 5}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<uint8> data(c.count);
        std::iota(data.begin(), data.end(), uint8(0));
        stream->Clear();
        ASSERT_EQ(stream->Write(data.data(), c.count), 0);
        EXPECT_EQ(stream->GetSize(), c.count);
        std::vector<uint8> read;
        EXPECT_EQ(ReadAll(&read), c.chunks);
        EXPECT_EQ(read, data);
        EXPECT_EQ(ReadAll(), c.chunks); // a second pass reads the same bytes
    }
}

TEST_F(MemDataStream, SizeCountsEveryWriteUntilCleared)
{
    const uint8 bytes[7] = {};
    EXPECT_EQ(stream->Write(bytes, 0), 0);
    EXPECT_EQ(stream->Write(bytes, 5), 0);
    EXPECT_EQ(stream->Write(bytes, 7), 0);
    EXPECT_EQ(stream->GetSize(), 12u);
    stream->Clear();
    EXPECT_EQ(stream->GetSize(), 0u);
    uint32 length = 9;
    EXPECT_EQ(stream->Read(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(MemDataStream, ClearDuringReadingEndsThePass)
{
    std::vector<uint8> data(100, 0x5A);
    ASSERT_EQ(stream->Write(data.data(), 100), 0);
    stream->Rewind();
    stream->Clear();
    ASSERT_EQ(stream->Write(data.data(), 10), 0);
    uint32 length = 0;
    EXPECT_EQ(stream->Read(&length), nullptr); // not the new bytes over and over
    EXPECT_EQ(ReadAll(), std::vector<uint32>{10});
}

TEST_F(MemDataStream, NullPoolIsRefused)
{
    IZtRobotMemDataStream* other = reinterpret_cast<IZtRobotMemDataStream*>(0x1);
    EXPECT_FALSE(ZtCreateRobotMemDataStream(nullptr, &other));
    EXPECT_EQ(other, nullptr);
}

TEST_F(MemDataStream, StreamBecomesABlockValue)
{
    std::vector<uint8> data(kBlock + 3);
    std::iota(data.begin(), data.end(), uint8(7));
    ASSERT_EQ(stream->Write(data.data(), static_cast<uint32>(data.size())), 0);
    IZtRobotDataValue* value = nullptr;
    ASSERT_EQ(ZtCreateRobotBlockData(stream, &value), 0);
    uint32 length = 0;
    const uint8* bytes = value->GetBlock(&length, nullptr);
    ASSERT_EQ(length, data.size());
    EXPECT_EQ(std::vector<uint8>(bytes, bytes + length), data);
    value->Release();
}

TEST(MemDataStreamEmptyPool, WriteStopsWithAnError)
{
    CBudgetPool* pool = new CBudgetPool(1);
    IZtRobotMemDataStream* stream = nullptr;
    ASSERT_TRUE(ZtCreateRobotMemDataStream(pool, &stream));
    std::vector<uint8> data(kBlock + 10, 1);
    EXPECT_NE(stream->Write(data.data(), static_cast<uint32>(data.size())), 0);
    EXPECT_EQ(stream->GetSize(), kBlock); // what fitted stays
    EXPECT_NE(stream->Write(data.data(), 1), 0);
    stream->Release();
    pool->Release();
}

} // namespace
