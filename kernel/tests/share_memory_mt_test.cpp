// Shared memory opened and released by many threads at once: while an object holds the
// area, its name leads to the same bytes, and the last release removes the name.
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotKernel/ZtRobotShareMemory.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SRaceCounts
{
    std::atomic<int> notMade{0};
    std::atomic<int> nameLost{0};
    std::atomic<int> otherBytes{0};
};

// Each round makes (or joins) the area, leaves a token in this thread's slot and reads it
// back through a second object opened by name: a name removed or handed to a new area
// while this thread holds the old one shows up as a failed open or a missing token.
void JoinMarkAndLeave(const std::string& name, uint32 slot, int rounds, SRaceCounts* counts)
{
    for (int round = 0; round < rounds; ++round) {
        CZtRobotRef<IZtRobotShareMemory> holder;
        if (!ZtCreateRobotShareMemory(name.c_str(), 256, true, holder.Put())) {
            ++counts->notMade;
            continue;
        }
        const uint32 token = (slot << 24) | static_cast<uint32>(round);
        holder->Write(slot * sizeof(token), reinterpret_cast<const uint8*>(&token), sizeof(token));
        CZtRobotRef<IZtRobotShareMemory> byName;
        if (!ZtCreateRobotShareMemory(name.c_str(), 256, false, byName.Put())) {
            ++counts->nameLost;
            continue;
        }
        uint32 seen = 0;
        byName->Read(slot * sizeof(seen), reinterpret_cast<uint8*>(&seen), sizeof(seen));
        if (seen != token)
            ++counts->otherBytes;
    }
}

} // namespace

TEST(ShareMemoryThreads, JoinsAndLastReleasesRaceSafely)
{
    const std::string name = "zt-shm-mt-test-" + std::to_string(getpid());
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    SRaceCounts counts;
    std::vector<std::thread> threads;
    for (uint32 slot = 0; slot < kThreads; ++slot)
        threads.emplace_back(JoinMarkAndLeave, name, slot, kRounds, &counts);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counts.notMade.load(), 0);
    EXPECT_EQ(counts.nameLost.load(), 0);
    EXPECT_EQ(counts.otherBytes.load(), 0);
    struct stat info = {};
    EXPECT_NE(stat(("/dev/shm/" + name).c_str(), &info), 0) << "the last release leaves the name behind";
}
