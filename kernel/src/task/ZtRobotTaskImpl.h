#pragma once

#include <ZtRobotKernel/ZtRobotTask.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CZtRobotTask;

// Kernel-internal second base of the pool: what a task tells its pool.
class IZtRobotTaskParent
{
  public:
    virtual ~IZtRobotTaskParent() {}
    // The client's last reference is gone; the pool holds the only one. Client's thread.
    virtual void ReturnTask(IZtRobotTask* task) = 0;
    // The task's runner has finished its job. Task's thread, under the task's parent lock.
    virtual void OnTaskDone(IZtRobotTask* task) = 0;
    // Bracket a ReturnTask call so that the pool's destruction can wait for it; BeginReturn
    // is called under the task's parent lock.
    virtual void BeginReturn() = 0;
    virtual void EndReturn() = 0;
};

// The kernel's runner around a callable. Begin/Run/End on the task's thread; the done flag
// is atomic because the pool's threads read it too.
class CZtRobotTaskRunner : public IZtRobotTaskRunner
{
  public:
    explicit CZtRobotTaskRunner(const ZtRobotTaskFunc& func = ZtRobotTaskFunc()) : m_func(func) {}

    void Begin() override { m_done.store(false); }
    int Run(IZtRobotEvent* runEvent) override;
    void End() override {}
    bool IsDone() override { return m_done.load(); }
    void Reserved() override {}
    IZtRobotTaskRunner* NewInstance() override { return new CZtRobotTaskRunner(); }

  private:
    ZtRobotTaskFunc m_func;
    std::atomic<bool> m_done{false};
};

// A reusable task with its own thread (made by the first Start, ended by destruction).
// Thread-safe for Start/Stop/IsRunning from any thread but its own.
class CZtRobotTask : public IZtRobotTask
{
  public:
    // Task states.
    static constexpr uint32 kIdle = 0;
    static constexpr uint32 kRunning = 1;
    static constexpr uint32 kNoThread = 2;

    explicit CZtRobotTask(IZtRobotTaskParent* parent);
    ~CZtRobotTask() override;

    // Hands the task to its pool when only the pool's reference is left.
    uint32 Release() override;
    bool Start() override;
    void Stop() override;
    bool IsRunning() override;

    // Replaces the runner; only while the task is not running (the pool's GetTask).
    void SetRunner(IZtRobotTaskRunner* runner);
    // After this returns the task never calls its pool again.
    void ClearParent();
    // Marks a task whose pool holds one more reference for the job (RunTask); Take reads
    // and clears the mark.
    void SetReleaseWhenDone(bool release) { m_releaseWhenDone.store(release); }
    bool TakeReleaseWhenDone() { return m_releaseWhenDone.exchange(false); }

  private:
    void ThreadLoop();

    std::atomic<bool> m_exit{false};     // set by the destructor; ends the thread
    IZtRobotEvent* m_runEvent = nullptr; // owned; signalled = the task should run

    // Guards the fields below and the Set/Reset of the run event by Start and Stop.
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged; // signalled by the task's thread on each change
    uint32 m_state = kNoThread;
    uint64 m_runsBegun = 0;    // Start waits for its own run to begin
    uint64 m_stopRequests = 0; // Stop waits until the thread has handled its own
    uint64 m_stopsHandled = 0;

    std::unique_ptr<std::thread> m_thread; // made by the first Start (caller's thread)
    // Owned. Written by GetTask while the task is idle; read by the task's thread only
    // after Start's Set on the run event, which orders the two.
    IZtRobotTaskRunner* m_runner = nullptr;

    std::mutex m_parentMutex;     // guards m_parent and the calls made through it
    IZtRobotTaskParent* m_parent; // the pool, or null once it is being destroyed
    std::atomic<bool> m_releaseWhenDone{false};
};

// The pool. Thread-safe. Its worker thread stops tasks whose job has finished and drops
// the references taken for them.
class CZtRobotTaskPool : public IZtRobotTaskPool, public IZtRobotTaskParent
{
  public:
    CZtRobotTaskPool();
    ~CZtRobotTaskPool() override;

    bool RunTask(const ZtRobotTaskFunc& func) override;
    bool GetTask(IZtRobotTaskRunner* runner, IZtRobotTask** task) override;
    uint32 GetIdleCount() override;

    void ReturnTask(IZtRobotTask* task) override;
    void OnTaskDone(IZtRobotTask* task) override;
    void BeginReturn() override;
    void EndReturn() override;

  private:
    void WorkerLoop();
    // Stops a finished task and drops the references taken for its job.
    static void FinishTask(CZtRobotTask* task);

    std::mutex m_poolMutex;           // guards m_idle and m_all
    std::deque<CZtRobotTask*> m_idle; // ready for reuse: front out, back in
    std::deque<CZtRobotTask*> m_all;  // every task made; the pool's reference to each

    std::mutex m_finishedMutex;                // guards m_finished and m_exit
    std::condition_variable m_finishedChanged; // wakes the worker
    std::deque<CZtRobotTask*> m_finished;      // finished jobs, each with one extra reference
    bool m_exit = false;

    std::mutex m_returnMutex; // guards m_returnsInFlight
    std::condition_variable m_returnsDone;
    uint32 m_returnsInFlight = 0;

    std::thread m_worker; // started by the constructor, joined by the destructor
};
