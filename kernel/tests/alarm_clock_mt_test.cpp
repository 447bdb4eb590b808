#include <ZtRobotKernel/ZtRobotThread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct AlarmClock : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(ZtCreateRobotAlarmClock(&clock)); }
    void TearDown() override { clock->Release(); }
    IZtRobotAlarmClock* clock = nullptr;
};

TEST_F(AlarmClock, ANewClockIsStopped)
{
    const auto start = Clock::now();
    EXPECT_TRUE(clock->Wait());
    EXPECT_LT(MillisecondsSince(start), 1000.0); // generous: CI machines are busy
    bool stopped = false;
    EXPECT_FALSE(clock->IsTimeUp(&stopped));
    EXPECT_TRUE(stopped);
}

TEST_F(AlarmClock, PeriodRunsOutAndRestartsInsideWait)
{
    clock->Start(500);
    auto start = Clock::now();
    EXPECT_FALSE(clock->Wait());
    const double first = MillisecondsSince(start);
    EXPECT_GE(first, 500.0);
    // Half a period later the next Wait ends when the period that began inside the first one
    // runs out (at once if the machine held this thread up that long), not a whole period on.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    start = Clock::now();
    EXPECT_FALSE(clock->Wait());
    EXPECT_LT(MillisecondsSince(start), 450.0);
}

TEST_F(AlarmClock, StopFromAnotherThreadEndsTheWaitEarly)
{
    clock->Start(5000);
    const auto start = Clock::now();
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        clock->Stop();
    });
    EXPECT_TRUE(clock->Wait());
    const double waited = MillisecondsSince(start);
    stopper.join();
    EXPECT_GE(waited, 45.0);
    EXPECT_LT(waited, 2500.0);
}

TEST_F(AlarmClock, ZeroPeriodRunsOutAtOnce)
{
    clock->Start(0);
    const auto start = Clock::now();
    EXPECT_FALSE(clock->Wait());
    EXPECT_LT(MillisecondsSince(start), 1000.0); // generous: CI machines are busy
}

TEST_F(AlarmClock, IsTimeUpDoesNotRestartThePeriod)
{
    clock->Start(300);
    bool stopped = true;
    EXPECT_FALSE(clock->IsTimeUp(&stopped));
    EXPECT_FALSE(stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(320));
    EXPECT_TRUE(clock->IsTimeUp(&stopped));
    EXPECT_TRUE(clock->IsTimeUp(&stopped));
    EXPECT_FALSE(stopped);
    clock->Restart();
    EXPECT_FALSE(clock->IsTimeUp(&stopped));
    clock->Stop();
    EXPECT_FALSE(clock->IsTimeUp(&stopped));
    EXPECT_TRUE(stopped);
}

TEST_F(AlarmClock, RestartDoesNotStartAStoppedClock)
{
    clock->Restart();
    bool stopped = false;
    EXPECT_FALSE(clock->IsTimeUp(&stopped));
    EXPECT_TRUE(stopped);
    clock->Start(10);
    clock->Stop();
    clock->Stop(); // a second Stop changes nothing
    clock->Restart();
    EXPECT_FALSE(clock->IsTimeUp(&stopped));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(clock->Wait());
}

// A restart from another thread while the period runs makes the Wait last a whole period
// from the restart. Only a restart that ended before the first period ran out says so, so
// on a machine too busy to restart in time the next round gives the restarter a longer
// period to land in; every round checks the first period in any case.
TEST_F(AlarmClock, RestartFromAnotherThreadPushesTheTimeOutBack)
{
    bool restartedInTime = false;
    for (double periodMs = 200.0; !restartedInTime && periodMs <= 6400.0; periodMs *= 2) {
        SCOPED_TRACE(::testing::Message() << "period " << periodMs << " ms");
        const auto start = Clock::now();
        clock->Start(static_cast<uint32>(periodMs));
        double restartBeforeMs = 0.0;
        double restartAfterMs = 0.0;
        std::thread restarter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            restartBeforeMs = MillisecondsSince(start);
            clock->Restart();
            restartAfterMs = MillisecondsSince(start);
        });
        EXPECT_FALSE(clock->Wait());
        const double waited = MillisecondsSince(start);
        restarter.join();
        EXPECT_GE(waited, periodMs);
        restartedInTime = restartAfterMs < periodMs;
        if (restartedInTime) {
            EXPECT_GE(waited, restartBeforeMs + periodMs);
        }
    }
    EXPECT_TRUE(restartedInTime) << "no restart landed inside a period of up to 6.4 s";
}

} // namespace
