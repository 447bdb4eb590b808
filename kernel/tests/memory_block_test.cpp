#include "memory/ZtRobotCircleMemBlockPool.h"
#include "memory/ZtRobotMemoryBlock.h"
#include "memory/ZtRobotRandomMemBlockPool.h"

#include "ZtPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

uint32 LengthOf(IZtRobotMemoryBlock* block)
{
    uint32 length = 0xDEADBEEF;
    block->GetBuffer(&length);
    return length;
}

uint32 CapacityOf(IZtRobotMemoryBlock* block)
{
    return dynamic_cast<CZtRobotMemoryBlock&>(*block).GetCapacity();
}

// ---- custom blocks --------------------------------------------------------------------

TEST(CustomBlock, ViewsCallerMemoryWithoutASource)
{
    uint8 bytes[16] = {};
    IZtRobotMemoryBlock* view = nullptr;
    ASSERT_TRUE(ZtCreateRobotCustomMemBlock(nullptr, bytes + 4, 8, &view));
    uint32 length = 0;
    EXPECT_EQ(bytes + 4, view->GetBuffer(&length));
    EXPECT_EQ(8u, length);
    EXPECT_EQ(0u, view->Release());
}

TEST(CustomBlock, ZeroLengthReportsZeroAndTheGivenPointer)
{
    uint8 byte = 0;
    IZtRobotMemoryBlock* view = nullptr;
    ASSERT_TRUE(ZtCreateRobotCustomMemBlock(nullptr, &byte, 0, &view));
    uint32 length = 99;
    EXPECT_EQ(&byte, view->GetBuffer(&length));
    EXPECT_EQ(0u, length);
    view->Release();
}

TEST(CustomBlock, KeepsItsSourceInUseUntilItIsReleased)
{
    CZtRobotRandomMemBlockPool pool;
    IZtRobotMemoryBlock* frame = nullptr;
    ASSERT_TRUE(pool.GetBlock(100, &frame));
    uint8* frameBytes = frame->GetBuffer(nullptr);

    IZtRobotMemoryBlock* payload = nullptr;
    ASSERT_TRUE(ZtCreateRobotCustomMemBlock(frame, frameBytes + 24, 40, &payload));
    EXPECT_EQ(2u, frame->Release()); // the user's reference: the pool's and the view's remain

    // Still in use: a new request of the same class must get a different block.
    IZtRobotMemoryBlock* other = nullptr;
    ASSERT_TRUE(pool.GetBlock(100, &other));
    EXPECT_NE(frame, other);
    other->Release();

    EXPECT_EQ(0u, payload->Release()); // now the frame goes back to its pool
    IZtRobotMemoryBlock* again = nullptr;
    ASSERT_TRUE(pool.GetBlock(100, &again));
    EXPECT_TRUE(again == frame || again == other);
    again->Release();
}

TEST(CustomBlockFactory, RefusesANullOutPointer)
{
    EXPECT_FALSE(ZtCreateRobotCustomMemBlock(nullptr, nullptr, 0, nullptr));
}

// ---- pooled blocks ----------------------------------------------------------------------

struct RecordingParent : IZtRobotMemoryBlockParent
{
    bool ReturnBlock(CZtRobotMemoryBlock* block) override
    {
        returned.push_back(block);
        return false;
    }
    bool OwnerLetGo() override { return false; }
    std::vector<IZtRobotMemoryBlock*> returned;
};

TEST(PooledBlock, SecondReferenceDelaysTheReturnToTheSecondRelease)
{
    RecordingParent parent;
    uint8 bytes[8];
    CZtRobotMemoryBlock* block = new CZtRobotMemoryBlock(0, &parent);
    block->SetBuffer(bytes, sizeof(bytes));
    block->AddRef(); // handed out: pool + user
    EXPECT_EQ(2u, block->AddRef());
    EXPECT_EQ(2u, block->Release());
    EXPECT_TRUE(parent.returned.empty());
    EXPECT_EQ(1u, block->Release());
    ASSERT_EQ(1u, parent.returned.size());
    EXPECT_EQ(block, parent.returned[0]);
    EXPECT_EQ(0u, block->Release()); // the pool's own reference deletes it
}

TEST(PooledBlock, LengthNeverExceedsTheCapacity)
{
    CZtRobotMemoryBlock* block = new CZtRobotMemoryBlock(CZtRobotMemoryBlock::OwnsBuffer, nullptr);
    block->SetBuffer(new uint8[64], 64);
    EXPECT_TRUE(block->SetLength(10));
    EXPECT_EQ(10u, LengthOf(block));
    EXPECT_FALSE(block->SetLength(65));
    EXPECT_EQ(10u, LengthOf(block));
    block->ResetLength();
    EXPECT_EQ(64u, LengthOf(block));
    EXPECT_EQ(0u, block->Release());
}

TEST(PooledBlock, WithoutParentTheUsersLastReleaseDeletesIt)
{
    CZtRobotMemoryBlock* block = new CZtRobotMemoryBlock(CZtRobotMemoryBlock::OwnsBuffer, nullptr);
    block->SetBuffer(new uint8[16], 16);
    block->AddRef();
    EXPECT_EQ(1u, block->Release());
    EXPECT_EQ(0u, block->Release());
}

// ---- random-size pool -------------------------------------------------------------------

TEST(RandomPool, RoundsLengthsUpTo32KiBClasses)
{
    struct Case
    {
        uint32 length;
        uint32 capacity;
    };
    const Case cases[] = {{1, 32768},     {100, 32768},   {32768, 32768},    {32769, 65536},
                          {40000, 65536}, {60000, 65536}, {1048576, 1048576}};
    CZtRobotRandomMemBlockPool pool;
    for (const Case& c : cases) {
        IZtRobotMemoryBlock* block = nullptr;
        ASSERT_TRUE(pool.GetBlock(c.length, &block)) << c.length;
        EXPECT_EQ(c.length, LengthOf(block));
        EXPECT_EQ(c.capacity, CapacityOf(block)) << c.length;
        block->Release();
    }
    EXPECT_EQ(3u, pool.GetSizeClassCount()); // 32 KiB, 64 KiB, 1 MiB
}

TEST(RandomPool, RefusesWhatItCannotServe)
{
    CZtRobotRandomMemBlockPool pool;
    IZtRobotMemoryBlock* block = nullptr;
    EXPECT_FALSE(pool.GetBlock(0, &block));
    EXPECT_FALSE(pool.GetBlock(0xFFFF8001u, &block)); // the size class wraps to 0
    EXPECT_FALSE(pool.GetBlock(0xFFFFFFFFu, &block));
    EXPECT_FALSE(pool.GetBlock(10, nullptr));
    EXPECT_EQ(nullptr, block);
    EXPECT_FALSE(ZtCreateRobotMemoryBlockPool(nullptr));
}

TEST(RandomPool, ReusesBlocksFirstInFirstOutWithTheNewLength)
{
    CZtRobotRandomMemBlockPool pool;
    IZtRobotMemoryBlock* first = nullptr;
    IZtRobotMemoryBlock* second = nullptr;
    ASSERT_TRUE(pool.GetBlock(100, &first));
    ASSERT_TRUE(pool.GetBlock(200, &second));
    EXPECT_EQ(100u, LengthOf(first));
    second->Release();
    first->Release();

    IZtRobotMemoryBlock* a = nullptr;
    IZtRobotMemoryBlock* b = nullptr;
    ASSERT_TRUE(pool.GetBlock(5000, &a));
    ASSERT_TRUE(pool.GetBlock(32768, &b));
    EXPECT_EQ(second, a); // it came back first
    EXPECT_EQ(first, b);
    EXPECT_EQ(5000u, LengthOf(a));
    EXPECT_EQ(32768u, LengthOf(b));
    a->Release();
    b->Release();
}

// The pool's clock runs ahead of the real one by a settable amount, so the idle rule is
// checked without waiting a minute.
std::atomic<int64> g_clockAdvance{0};
int64 AdvancedClock()
{
    return ZtPlatform::MonotonicNanoseconds() + g_clockAdvance.load();
}

struct RandomPoolIdleRule : ::testing::Test
{
    // Reset before the pool reads the clock at construction.
    int64 resetClock = g_clockAdvance.exchange(0);
    CZtRobotRandomMemBlockPool pool{60.0, &AdvancedClock};

    void AdvanceSeconds(double seconds) { g_clockAdvance += static_cast<int64>(seconds * 1e9); }
};

TEST_F(RandomPoolIdleRule, RecycleWithinTheIdleTimeDoesNothing)
{
    IZtRobotMemoryBlock* block = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &block));
    block->Release();
    AdvanceSeconds(59);
    pool.Recycle();
    EXPECT_EQ(1u, pool.GetSizeClassCount());
    IZtRobotMemoryBlock* again = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &again));
    EXPECT_EQ(block, again);
    again->Release();
}

TEST_F(RandomPoolIdleRule, FreesIdleClassesAndKeepsClassesInUse)
{
    IZtRobotMemoryBlock* idle = nullptr;
    IZtRobotMemoryBlock* busy = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &idle));
    ASSERT_TRUE(pool.GetBlock(40000, &busy));
    idle->Release();
    AdvanceSeconds(61);
    pool.Recycle();
    EXPECT_EQ(1u, pool.GetSizeClassCount()); // only the class with a block in use is left
    busy->Release();
}

TEST_F(RandomPoolIdleRule, ARecentReturnKeepsTheWholeClass)
{
    IZtRobotMemoryBlock* old = nullptr;
    IZtRobotMemoryBlock* recent = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &old));
    ASSERT_TRUE(pool.GetBlock(10, &recent));
    old->Release();
    AdvanceSeconds(61);
    recent->Release(); // idle for less than a minute when Recycle runs
    pool.Recycle();
    EXPECT_EQ(1u, pool.GetSizeClassCount());
    IZtRobotMemoryBlock* again = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &again));
    EXPECT_EQ(old, again); // both still there, old first
    again->Release();
}

TEST_F(RandomPoolIdleRule, TrimsAtMostOncePerIdleTime)
{
    IZtRobotMemoryBlock* block = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &block));
    AdvanceSeconds(30);
    block->Release();
    AdvanceSeconds(31);
    pool.Recycle(); // trims, but the block has been idle for 31 s only
    EXPECT_EQ(1u, pool.GetSizeClassCount());
    AdvanceSeconds(39);
    pool.Recycle(); // idle for 70 s now, but the last trim was 39 s ago
    EXPECT_EQ(1u, pool.GetSizeClassCount());
    AdvanceSeconds(22);
    pool.Recycle();
    EXPECT_EQ(0u, pool.GetSizeClassCount());
}

TEST(RandomPool, BlocksInUseOutliveThePool)
{
    IZtRobotMemoryBlockPool* pool = nullptr;
    ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pool));
    IZtRobotMemoryBlock* block = nullptr;
    ASSERT_TRUE(pool->GetBlock(1000, &block));
    IZtRobotMemoryBlock* idle = nullptr;
    ASSERT_TRUE(pool->GetBlock(1000, &idle));
    idle->Release();
    EXPECT_EQ(0u, pool->Release());
    uint32 length = 0;
    uint8* bytes = block->GetBuffer(&length);
    ASSERT_EQ(1000u, length);
    bytes[0] = 1;
    bytes[999] = 2;                  // still its own buffer (ASan would catch a freed one)
    EXPECT_EQ(1u, block->Release()); // back to its size class, which now goes with its blocks
}

// ---- circle pool ------------------------------------------------------------------------

struct CirclePool : ::testing::Test
{
    CZtRobotCircleMemBlockPool pool;
};

TEST_F(CirclePool, ServesUpToOneChunk)
{
    IZtRobotMemoryBlock* block = nullptr;
    EXPECT_FALSE(pool.GetBlock(CZtRobotCircleMemBlockPool::ChunkSize + 1, &block));
    ASSERT_TRUE(pool.GetBlock(CZtRobotCircleMemBlockPool::ChunkSize, &block));
    EXPECT_EQ(CZtRobotCircleMemBlockPool::ChunkSize, LengthOf(block));
    block->Release();
}

TEST_F(CirclePool, PacksBlocksByteForByte)
{
    IZtRobotMemoryBlock* first = nullptr;
    IZtRobotMemoryBlock* second = nullptr;
    ASSERT_TRUE(pool.GetBlock(10, &first));
    ASSERT_TRUE(pool.GetBlock(20, &second));
    EXPECT_EQ(first->GetBuffer(nullptr) + 10, second->GetBuffer(nullptr));
    EXPECT_EQ(20u, LengthOf(second));
    first->Release();
    second->Release();
}

TEST_F(CirclePool, MakesAFifthChunkWhenAllFourAreBusy)
{
    const uint32 big = CZtRobotCircleMemBlockPool::ChunkSize - 100;
    std::vector<IZtRobotMemoryBlock*> blocks;
    for (int i = 0; i < 4; ++i) {
        IZtRobotMemoryBlock* block = nullptr;
        ASSERT_TRUE(pool.GetBlock(big, &block));
        blocks.push_back(block);
    }
    EXPECT_EQ(4u, pool.GetActiveChunkCount() + pool.GetWaitingChunkCount());
    IZtRobotMemoryBlock* fifth = nullptr;
    ASSERT_TRUE(pool.GetBlock(big, &fifth));
    EXPECT_EQ(5u, pool.GetActiveChunkCount() + pool.GetWaitingChunkCount());
    EXPECT_EQ(4u, pool.GetWaitingChunkCount());

    // The last block of a waiting chunk brings that chunk back, reset.
    uint8* firstChunkStart = blocks[0]->GetBuffer(nullptr);
    blocks[0]->Release();
    EXPECT_EQ(3u, pool.GetWaitingChunkCount());
    EXPECT_EQ(2u, pool.GetActiveChunkCount());

    // The fifth chunk (front) is too full for another big block and busy: it waits, and the
    // reset chunk serves from its start.
    IZtRobotMemoryBlock* again = nullptr;
    ASSERT_TRUE(pool.GetBlock(big, &again));
    EXPECT_EQ(firstChunkStart, again->GetBuffer(nullptr));
    again->Release();
    fifth->Release();
    for (size_t i = 1; i < blocks.size(); ++i)
        blocks[i]->Release();
    EXPECT_EQ(0u, pool.GetWaitingChunkCount());
}

TEST_F(CirclePool, AChunkEmptiedWhileActiveIsResetWhenItRunsOut)
{
    IZtRobotMemoryBlock* block = nullptr;
    ASSERT_TRUE(pool.GetBlock(1000, &block));
    uint8* start = block->GetBuffer(nullptr);
    block->Release();
    // The chunk is still active and not reset: the next block follows the returned one.
    IZtRobotMemoryBlock* next = nullptr;
    ASSERT_TRUE(pool.GetBlock(1000, &next));
    EXPECT_EQ(start + 1000, next->GetBuffer(nullptr));
    EXPECT_EQ(block, next); // the spare block object is reused
    next->Release();
    // A request that does not fit resets the now empty chunk and starts at its base.
    IZtRobotMemoryBlock* big = nullptr;
    ASSERT_TRUE(pool.GetBlock(CZtRobotCircleMemBlockPool::ChunkSize - 10, &big));
    EXPECT_EQ(start, big->GetBuffer(nullptr));
    big->Release();
}

// A block in use keeps its pool, and so its chunk, alive: it stays usable after the owner's
// last Release, and its own return frees the pool (LeakSanitizer would see it stay).
TEST(CirclePoolLifetime, ABlockInUseKeepsItsChunkAfterThePoolIsReleased)
{
    IZtRobotMemoryBlockPool* pool = nullptr;
    ASSERT_TRUE(ZtCreateRobotCircleMemoryBlockPool(&pool));
    IZtRobotMemoryBlock* inUse = nullptr;
    IZtRobotMemoryBlock* spare = nullptr;
    ASSERT_TRUE(pool->GetBlock(64, &inUse));
    ASSERT_TRUE(pool->GetBlock(64, &spare));
    spare->Release();
    EXPECT_EQ(0u, pool->Release());
    uint8* bytes = inUse->GetBuffer(nullptr);
    bytes[0] = 1;
    bytes[63] = 2;                   // ASan would catch a freed chunk
    EXPECT_EQ(1u, inUse->Release()); // back to the pool, which now goes with its blocks
}

TEST(CirclePoolFactory, MakesAPoolWithFourChunks)
{
    IZtRobotMemoryBlockPool* pool = nullptr;
    ASSERT_TRUE(ZtCreateRobotCircleMemoryBlockPool(&pool));
    EXPECT_EQ(4u, dynamic_cast<CZtRobotCircleMemBlockPool&>(*pool).GetActiveChunkCount());
    IZtRobotMemoryBlock* block = nullptr;
    ASSERT_TRUE(pool->GetBlock(64, &block));
    block->Release();
    pool->Recycle();
    EXPECT_EQ(0u, pool->Release());
}

} // namespace
