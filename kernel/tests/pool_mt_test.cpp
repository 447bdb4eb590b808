#include "memory/ZtRobotCircleMemBlockPool.h"
#include "memory/ZtRobotRandomMemBlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the workers saw, counted apart: a refusal is an answer a pool may give, a wrong
// length or a mark overwritten by another thread is a fault.
struct SWorkerCounts
{
    std::atomic<int> refusals{0};
    std::atomic<int> wrongLengths{0};
    std::atomic<int> corruptions{0};
};

// Each worker fills its blocks with its own byte and checks it before the release, so two
// users handed the same bytes at once would be caught.
void GetFillCheckRelease(IZtRobotMemoryBlockPool* pool, uint8 mark, int rounds, SWorkerCounts* counts)
{
    const uint32 lengths[] = {1, 1000, 32768, 32769, 70000, 5};
    for (int i = 0; i < rounds; ++i) {
        const uint32 length = lengths[i % (sizeof(lengths) / sizeof(lengths[0]))];
        IZtRobotMemoryBlock* block = nullptr;
        if (!pool->GetBlock(length, &block)) {
            ++counts->refusals;
            continue;
        }
        uint32 got = 0;
        uint8* bytes = block->GetBuffer(&got);
        if (got != length) {
            ++counts->wrongLengths;
            block->Release();
            continue;
        }
        bytes[0] = mark;
        bytes[got - 1] = mark;
        std::this_thread::yield();
        if (bytes[0] != mark || bytes[got - 1] != mark)
            ++counts->corruptions;
        block->Release();
    }
}

TEST(RandomPoolThreads, ConcurrentGetAndReleaseWithRecycle)
{
    // No idle time: every Recycle trims, racing the getters for the same classes.
    CZtRobotRandomMemBlockPool pool(0.0);
    SWorkerCounts counts;
    std::atomic<bool> stop{false};
    std::thread recycler([&] {
        while (!stop.load()) {
            pool.Recycle();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (uint8 mark = 1; mark <= 3; ++mark)
        workers.emplace_back(GetFillCheckRelease, &pool, mark, 2000, &counts);
    for (auto& worker : workers)
        worker.join();
    stop = true;
    recycler.join();
    EXPECT_EQ(0, counts.refusals.load());
    EXPECT_EQ(0, counts.wrongLengths.load());
    EXPECT_EQ(0, counts.corruptions.load());
}

TEST(CirclePoolThreads, ConcurrentGetAndRelease)
{
    CZtRobotCircleMemBlockPool pool;
    SWorkerCounts counts;
    constexpr int kRounds = 2000;
    std::vector<std::thread> workers;
    for (uint8 mark = 1; mark <= 3; ++mark)
        workers.emplace_back(GetFillCheckRelease, &pool, mark, kRounds, &counts);
    for (auto& worker : workers)
        worker.join();
    // The circle pool may refuse when another thread took the chosen chunk's room; that
    // is its documented answer, not an error of the blocks it did hand out. It must still
    // hand out most blocks, and every block it hands out must be whole and its own.
    EXPECT_LT(counts.refusals.load(), kRounds);
    EXPECT_EQ(0, counts.wrongLengths.load());
    EXPECT_EQ(0, counts.corruptions.load());
}

// Blocks obtained on one thread and released on another, as the receive thread hands
// frames to their consumers.
TEST(PoolThreads, ReleaseOnAnotherThreadReturnsTheBlock)
{
    IZtRobotMemoryBlockPool* pools[2] = {nullptr, nullptr};
    ASSERT_TRUE(ZtCreateRobotMemoryBlockPool(&pools[0]));
    ASSERT_TRUE(ZtCreateRobotCircleMemoryBlockPool(&pools[1]));
    for (IZtRobotMemoryBlockPool* pool : pools) {
        std::mutex queueMutex; // guards queue and done
        std::condition_variable queued;
        std::deque<IZtRobotMemoryBlock*> queue;
        bool done = false;
        std::thread consumer([&] {
            for (;;) {
                std::unique_lock<std::mutex> lock(queueMutex);
                queued.wait(lock, [&] { return done || !queue.empty(); });
                if (queue.empty())
                    return;
                IZtRobotMemoryBlock* block = queue.front();
                queue.pop_front();
                lock.unlock();
                block->Release();
            }
        });
        for (int i = 0; i < 3000; ++i) {
            IZtRobotMemoryBlock* block = nullptr;
            ASSERT_TRUE(pool->GetBlock(100 + i % 50000, &block));
            block->GetBuffer(nullptr)[0] = static_cast<uint8>(i);
            std::lock_guard<std::mutex> lock(queueMutex);
            queue.push_back(block);
            queued.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            done = true;
            queued.notify_one();
        }
        consumer.join();
        EXPECT_EQ(0u, pool->Release());
    }
}

// The owner lets go of the pool while other threads still return blocks to it: whichever
// comes last frees the pool, and no return reaches a pool that is already gone.
TEST(PoolThreads, OwnerReleaseRacesTheLastReturns)
{
    for (int round = 0; round < 40; ++round) {
        IZtRobotMemoryBlockPool* pool = nullptr;
        ASSERT_TRUE(round % 2 == 0 ? ZtCreateRobotMemoryBlockPool(&pool)
                                   : ZtCreateRobotCircleMemoryBlockPool(&pool));
        IZtRobotMemoryBlock* blocks[3] = {};
        for (IZtRobotMemoryBlock*& block : blocks)
            ASSERT_TRUE(pool->GetBlock(100, &block));
        std::atomic<bool> go{false};
        std::vector<std::thread> returners;
        for (IZtRobotMemoryBlock* block : blocks) {
            returners.emplace_back([block, &go] {
                while (!go.load())
                    std::this_thread::yield();
                block->GetBuffer(nullptr)[99] = 7;
                block->Release();
            });
        }
        go = true;
        pool->Release();
        for (auto& returner : returners)
            returner.join();
    }
}

} // namespace
