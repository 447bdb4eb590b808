// The task pool across threads: task reuse, start and stop rules, jobs run by RunTask, and
// destroying the pool with work in flight.
#include "task/ZtRobotTaskImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for a condition that only polling can see (the pool's worker gives no signal).
bool Eventually(const std::function<bool()>& condition)
{
    // The five-second cap turns a hang into a false result instead of a stuck test. The condition
    // is polled every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A job that runs until its task is stopped.
void RunUntilStopped(IZtRobotEvent* runEvent)
{
    // Wait(0) polls without blocking, so the job returns as soon as its run event is no longer
    // signalled.
    while (runEvent->Wait(0))
        std::this_thread::sleep_for(1ms);
}

// Counts what jobs did; tests wait on it instead of sleeping.
struct SJobLog
{
    // The lock is dropped before notify_all, so woken waiters do not block on it at once.
    void Note(std::thread::id thread)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(thread);
        }
        changed.notify_all();
    }
    // This returns false after five seconds, so an ASSERT on it fails instead of hanging the test.
    bool WaitForRuns(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return threads.size() >= count; });
    }
    size_t Runs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    // There is one entry per job run. The size is the run count, and comparing entries shows
    // whether runs shared a thread.
    std::vector<std::thread::id> threads;
};

class TaskPool : public ::testing::Test
{
  protected:
    // Each test gets a fresh pool. A test that releases the pool itself sets pool to null, so
    // TearDown skips it.
    void SetUp() override { ASSERT_TRUE(ZtCreateRobotTaskPool(&pool)); }
    void TearDown() override
    {
        if (pool != nullptr)
            pool->Release();
    }

    // Tests release their runner right after GetTask and still start the task later, so the task
    // keeps the runner alive by itself.
    IZtRobotTaskRunner* Runner(const ZtRobotTaskFunc& func) { return new CZtRobotTaskRunner(func); }

    IZtRobotTaskPool* pool = nullptr;
    SJobLog log;
};

// Releasing a task returns it to the idle list (the idle count goes from 0 to 1), and the next
// GetTask hands back that same object (the count drops to 0).
TEST_F(TaskPool, ReleasedTaskIsReused)
{
    IZtRobotTaskRunner* runner = Runner([](IZtRobotEvent*) {});
    IZtRobotTask* first = nullptr;
    ASSERT_TRUE(pool->GetTask(runner, &first));
    EXPECT_EQ(pool->GetIdleCount(), 0u);
    first->Release();
    EXPECT_EQ(pool->GetIdleCount(), 1u);
    IZtRobotTask* second = nullptr;
    ASSERT_TRUE(pool->GetTask(runner, &second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(pool->GetIdleCount(), 0u);
    second->Release();
    runner->Release();
}

// GetTask accepts a null runner, but such a task refuses to start.
TEST_F(TaskPool, StartNeedsARunner)
{
    IZtRobotTask* task = nullptr;
    ASSERT_TRUE(pool->GetTask(nullptr, &task));
    EXPECT_FALSE(task->Start());
    EXPECT_FALSE(task->IsRunning());
    task->Release();
}

// A second Start on a running task returns true without running the job again. After Stop, Start
// runs the job anew on the same thread, so a task keeps one thread across runs.
TEST_F(TaskPool, SecondStartDoesNotRunTheJobAgain)
{
    IZtRobotTaskRunner* runner = Runner([&](IZtRobotEvent* e) {
        log.Note(std::this_thread::get_id());
        RunUntilStopped(e);
    });
    IZtRobotTask* task = nullptr;
    ASSERT_TRUE(pool->GetTask(runner, &task));
    runner->Release();
    ASSERT_TRUE(task->Start());
    EXPECT_TRUE(task->Start());
    EXPECT_TRUE(task->IsRunning());
    ASSERT_TRUE(log.WaitForRuns(1));
    task->Stop();
    EXPECT_FALSE(task->IsRunning());
    EXPECT_EQ(log.Runs(), 1u);
    ASSERT_TRUE(task->Start()); // a new run after a stop
    ASSERT_TRUE(log.WaitForRuns(2));
    EXPECT_EQ(log.threads[0], log.threads[1]); // on the same thread
    task->Release();
}

// A job that returns by itself leaves its task not running, with no Stop call, and this holds over
// three runs in a row.
TEST_F(TaskPool, FinishedJobIsStoppedByThePool)
{
    IZtRobotTaskRunner* runner = Runner([&](IZtRobotEvent*) { log.Note(std::this_thread::get_id()); });
    IZtRobotTask* task = nullptr;
    ASSERT_TRUE(pool->GetTask(runner, &task));
    runner->Release();
    for (size_t run = 1; run <= 3; ++run) {
        ASSERT_TRUE(task->Start());
        ASSERT_TRUE(log.WaitForRuns(run));
        EXPECT_TRUE(Eventually([&] { return !task->IsRunning(); }));
    }
    task->Release();
    // The pool's worker may still hold the finished run's reference for a moment.
    EXPECT_TRUE(Eventually([&] { return pool->GetIdleCount() == 1; }));
}

// Release of a started task returns only after the job has left: returned is already true, and the
// task is back in the idle list.
TEST_F(TaskPool, ReleasingARunningTaskWaitsForItsJob)
{
    std::atomic<bool> returned{false};
    IZtRobotTaskRunner* runner = Runner([&](IZtRobotEvent* e) {
        log.Note(std::this_thread::get_id());
        RunUntilStopped(e);
        returned.store(true);
    });
    IZtRobotTask* task = nullptr;
    ASSERT_TRUE(pool->GetTask(runner, &task));
    runner->Release();
    ASSERT_TRUE(task->Start());
    ASSERT_TRUE(log.WaitForRuns(1));
    task->Release();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(pool->GetIdleCount(), 1u);
}

// An empty function is refused. Two jobs run one after the other share one thread, because the
// idle task from the first job is reused.
TEST_F(TaskPool, RunTaskRunsTheJobAndRecyclesTheTask)
{
    EXPECT_FALSE(pool->RunTask(ZtRobotTaskFunc()));
    const auto job = [&](IZtRobotEvent*) { log.Note(std::this_thread::get_id()); };
    ASSERT_TRUE(pool->RunTask(job));
    ASSERT_TRUE(log.WaitForRuns(1));
    ASSERT_TRUE(Eventually([&] { return pool->GetIdleCount() == 1; }));
    ASSERT_TRUE(pool->RunTask(job));
    ASSERT_TRUE(log.WaitForRuns(2));
    EXPECT_EQ(log.threads[0], log.threads[1]);
    EXPECT_TRUE(Eventually([&] { return pool->GetIdleCount() == 1; }));
}

// Four threads each submit ten jobs at once. When jobs overlap, the pool may make more than one
// task, and each task shows up as its own thread id.
TEST_F(TaskPool, JobsFromManyThreads)
{
    constexpr size_t kThreads = 4;
    constexpr size_t kJobsEach = 10;
    std::vector<std::thread> submitters;
    for (size_t t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&] {
            for (size_t j = 0; j < kJobsEach; ++j)
                EXPECT_TRUE(pool->RunTask([&](IZtRobotEvent*) { log.Note(std::this_thread::get_id()); }));
        });
    }
    for (std::thread& submitter : submitters)
        submitter.join();
    EXPECT_TRUE(log.WaitForRuns(kThreads * kJobsEach));
    // Every task the pool made (one thread each) goes back once its jobs are done.
    std::set<std::thread::id> tasks;
    {
        // The lock gives a consistent read of threads while workers may still be touching the log.
        std::lock_guard<std::mutex> lock(log.mutex);
        tasks.insert(log.threads.begin(), log.threads.end());
    }
    EXPECT_TRUE(Eventually([&] { return pool->GetIdleCount() == tasks.size(); }));
}

// Releasing the pool stops a RunTask job that is still running and waits for it: returned is true
// straight after Release.
TEST_F(TaskPool, DestroyingThePoolStopsRunTaskJobs)
{
    std::atomic<bool> returned{false};
    ASSERT_TRUE(pool->RunTask([&](IZtRobotEvent* e) {
        log.Note(std::this_thread::get_id());
        RunUntilStopped(e);
        returned.store(true);
    }));
    ASSERT_TRUE(log.WaitForRuns(1));
    pool->Release();
    // Nulling pool stops TearDown from releasing it a second time.
    pool = nullptr;
    EXPECT_TRUE(returned.load());
}

// A task the client still holds keeps working after the pool is gone, and its final Release
// returns 0, the count of the last reference.
TEST_F(TaskPool, TaskHeldByAClientOutlivesThePool)
{
    IZtRobotTaskRunner* runner = Runner([&](IZtRobotEvent*) { log.Note(std::this_thread::get_id()); });
    IZtRobotTask* task = nullptr;
    ASSERT_TRUE(pool->GetTask(runner, &task));
    runner->Release();
    pool->Release();
    pool = nullptr;
    ASSERT_TRUE(task->Start());
    ASSERT_TRUE(log.WaitForRuns(1));
    task->Stop();
    EXPECT_FALSE(task->IsRunning());
    EXPECT_EQ(task->Release(), 0u);
}

// NewInstance on an empty runner gives an instance without a function. After Begin it is not done;
// Run then returns -1 without throwing and marks it done.
TEST(TaskRunner, EmptyRunnerFinishesWithoutThrowing)
{
    CZtRobotTaskRunner runnerOnStack;
    IZtRobotTaskRunner* empty = runnerOnStack.NewInstance();
    empty->Begin();
    EXPECT_FALSE(empty->IsDone());
    EXPECT_EQ(empty->Run(nullptr), -1);
    EXPECT_TRUE(empty->IsDone());
    empty->Release();
}

} // namespace
