/*
 * Tests for the kernel's threading primitives: a manual-reset event, a signal whose Wait tells a
 * notify from an abort or a timeout, and a worker thread driven by Start, Pause and Stop. The
 * thread tests read the concrete CZtRobotThread state (Created, Running, Paused, Exited) after
 * each call. Worker's callback records each call and its thread, then loops until the pause event
 * is set, which is the shape the thread expects of a callback. Timing bounds are loose, so busy
 * machines do not fail the tests.
 */
#include "thread/ZtRobotThread.h"

#include <ZtRobotKernel/ZtRobotThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time in fractional milliseconds, from a monotonic clock.
double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- manual event -----------------------------------------------------------------------

TEST(ManualEvent, InitialStateAndReset)
{
    IZtRobotEvent* event = nullptr;
    ASSERT_TRUE(ZtCreateRobotManualEvent(true, &event));
    // Created signalled, so Wait(0) succeeds at once.
    EXPECT_TRUE(event->Wait(0));
    EXPECT_TRUE(event->Wait(0)); // manual reset: stays signalled
    event->Reset();
    const auto start = Clock::now();
    // On a reset event, Wait(0) returns false without waiting; the bound only catches a real
    // block.
    EXPECT_FALSE(event->Wait(0));
    EXPECT_LT(MillisecondsSince(start), 1000.0); // generous: CI machines are busy
    event->Release();
}

TEST(ManualEvent, WaitTimesOutAfterTheGivenTime)
{
    IZtRobotEvent* event = nullptr;
    ASSERT_TRUE(ZtCreateRobotManualEvent(false, &event));
    const auto start = Clock::now();
    // An unsignalled Wait(50) returns false, and only after at least 50 ms.
    EXPECT_FALSE(event->Wait(50));
    EXPECT_GE(MillisecondsSince(start), 50.0);
    event->Release();
}

TEST(ManualEvent, SetFromAnotherThreadWakesEveryWaiter)
{
    IZtRobotEvent* event = nullptr;
    ASSERT_TRUE(ZtCreateRobotManualEvent(false, &event));
    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    std::thread waiters[3];
    const auto start = Clock::now();
    for (auto& waiter : waiters)
        waiter = std::thread([&] {
            ++waiting;
            if (event->Wait(10000))
                ++woken;
        });
    // The counter only shows each thread is about to call Wait, so Set may come first. A manual
    // event stays set, so late waiters still return true.
    while (waiting.load() < 3)
        std::this_thread::yield();
    event->Set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(3, woken.load());
    // Staying far below the 10-second timeout shows that Set woke the waiters, not their timeouts.
    EXPECT_LT(MillisecondsSince(start), 5000.0);
    event->Release();
}

// ---- signal -----------------------------------------------------------------------------

TEST(Signal, WaitResults)
{
    struct Case
    {
        bool notify;
        bool abort;
        int expected;
    };
    // Wait returns 1 on notify, 2 on abort and 3 on timeout. When both notify and abort are set,
    // notify wins and the result is 1.
    const Case cases[] = {{false, false, 3}, {false, true, 2}, {true, false, 1}, {true, true, 1}};
    for (const Case& c : cases) {
        IZtRobotSignal* signal = nullptr;
        ASSERT_TRUE(ZtCreateRobotSignal(&signal));
        if (c.notify) {
            EXPECT_TRUE(signal->Notify());
        }
        if (c.abort) {
            EXPECT_TRUE(signal->Abort());
        }
        EXPECT_EQ(c.expected, signal->Wait(10));
        EXPECT_EQ(c.expected, signal->Wait(10)); // events stay signalled until reset
        // Reset clears both notify and abort: the abort-only row also reads 3 afterwards.
        signal->Reset();
        EXPECT_EQ(3, signal->Wait(0));
        if (c.notify)
            signal->Notify();
        // Clear also drops a pending notify.
        signal->Clear();
        EXPECT_EQ(3, signal->Wait(0));
        signal->Release();
    }
}

TEST(Signal, InfiniteWaitEndsOnAbortFromAnotherThread)
{
    IZtRobotSignal* signal = nullptr;
    ASSERT_TRUE(ZtCreateRobotSignal(&signal));
    // An abort 20 ms later is the only thing that ends the infinite Wait, and the Wait reports 2.
    std::thread aborter([signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        signal->Abort();
    });
    EXPECT_EQ(2, signal->Wait(ZtRobotWaitInfinite));
    aborter.join();
    signal->Release();
}

// ---- thread -----------------------------------------------------------------------------

// Counts callback calls and the threads they run on; each call works until its event is
// set, as the library's loops do.
struct Worker
{
    std::mutex mutex; // guards calls and threadId
    std::condition_variable called;
    int calls = 0;
    std::thread::id threadId;

    ZtRobotThreadFunc Func()
    {
        // The call is recorded under the lock, waiters are woken, and the callback then polls its
        // pause event every millisecond until it is set.
        return [this](IZtRobotEvent* pause) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                ++calls;
                threadId = std::this_thread::get_id();
            }
            called.notify_all();
            while (!pause->Wait(1)) {
            }
        };
    }

    int Calls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }

    std::thread::id ThreadId()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return threadId;
    }
};

struct ThreadTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(ZtCreateRobotThread(&thread)); }
    void TearDown() override
    {
        if (thread != nullptr)
            thread->Release();
    }
    // GetState exists only on the concrete class; the reference dynamic_cast throws std::bad_cast
    // for any other type.
    uint32 State() { return dynamic_cast<CZtRobotThread&>(*thread).GetState(); }

    IZtRobotThread* thread = nullptr;
    Worker worker;
};

// Without SetThreadFunc, Start fails and the state stays Created.
TEST_F(ThreadTest, StartWithoutCallbackFails)
{
    EXPECT_FALSE(thread->Start());
    EXPECT_EQ(CZtRobotThread::Created, State());
}

TEST_F(ThreadTest, StartReturnsOnceTheCallbackRuns)
{
    ASSERT_TRUE(thread->SetThreadFunc(worker.Func()));
    ASSERT_TRUE(thread->Start());
    // The state is already Running when Start returns; the wait then confirms the callback was
    // entered.
    EXPECT_EQ(CZtRobotThread::Running, State());
    {
        std::unique_lock<std::mutex> lock(worker.mutex);
        EXPECT_TRUE(worker.called.wait_for(lock, std::chrono::seconds(10), [&] { return worker.calls > 0; }));
    }
    thread->Pause(); // the callback only watches its pause event
}

TEST_F(ThreadTest, PauseStopsCallsAndStartResumesOnTheSameThread)
{
    ASSERT_TRUE(thread->SetThreadFunc(worker.Func()));
    ASSERT_TRUE(thread->Start());
    thread->Pause();
    EXPECT_EQ(CZtRobotThread::Paused, State());
    const int callsWhenPaused = worker.Calls();
    const std::thread::id firstThread = worker.ThreadId();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // While paused, the call count stays the same for 20 ms.
    EXPECT_EQ(callsWhenPaused, worker.Calls());

    ASSERT_TRUE(thread->Start());
    {
        std::unique_lock<std::mutex> lock(worker.mutex);
        EXPECT_TRUE(worker.called.wait_for(lock, std::chrono::seconds(10),
                                           [&] { return worker.calls > callsWhenPaused; }));
    }
    // Resuming runs the callback on the same worker thread as before, and that thread is not the
    // test's own.
    EXPECT_EQ(firstThread, worker.ThreadId());
    EXPECT_NE(std::this_thread::get_id(), firstThread);
    thread->Pause();
}

// Pause then Stop ends the worker in the Exited state. Later Pause and Stop calls return, and
// Release takes well under a second because nothing is left to wait for.
TEST_F(ThreadTest, StopAfterPauseEndsTheWorkerAndReleaseJoinsAtOnce)
{
    ASSERT_TRUE(thread->SetThreadFunc(worker.Func()));
    ASSERT_TRUE(thread->Start());
    thread->Pause();
    thread->Stop(2000);
    EXPECT_EQ(CZtRobotThread::Exited, State());
    EXPECT_FALSE(thread->Start()); // the worker runs once per object
    thread->Pause();               // returns at once on an exited worker
    thread->Stop(2000);
    const auto start = Clock::now();
    thread->Release();
    thread = nullptr;
    EXPECT_LT(MillisecondsSince(start), 1000.0);
}

// On a thread that was never started, Pause and Stop return without starting it: the state stays
// Created and there are no calls.
TEST_F(ThreadTest, PauseAndStopOnANeverStartedThreadReturnAtOnce)
{
    ASSERT_TRUE(thread->SetThreadFunc(worker.Func()));
    thread->Pause();
    thread->Stop(2000);
    EXPECT_EQ(CZtRobotThread::Created, State());
    EXPECT_EQ(0, worker.Calls());
}

TEST_F(ThreadTest, ReleaseOfAPausedThreadEndsIt)
{
    ASSERT_TRUE(thread->SetThreadFunc(worker.Func()));
    ASSERT_TRUE(thread->Start());
    thread->Pause();
    // The test passes if Release returns while the worker is paused.
    thread->Release();
    thread = nullptr;
}

// A callback that returns at once is called again by the worker; the loop spins until at least
// three calls have happened.
TEST_F(ThreadTest, ACallbackThatReturnsAtOnceIsCalledAgain)
{
    std::atomic<int> calls{0};
    ASSERT_TRUE(thread->SetThreadFunc([&calls](IZtRobotEvent*) { ++calls; }));
    ASSERT_TRUE(thread->Start());
    while (calls.load() < 3)
        std::this_thread::yield();
    thread->Pause();
    thread->Stop(2000);
    EXPECT_GE(calls.load(), 3);
}

} // namespace
