#pragma once

/// @file
/// A small worker pool: reusable tasks, each owning one thread that runs its runner once per
/// Start. A task released by its client goes back to the pool with its thread kept alive.

#include <ZtRobotKernel/ZtRobotThread.h>

#include <functional>

/// A job: receives the task's run event and should return soon after Wait(0) on it reports
/// false (the task was stopped). Runs on the task's thread.
typedef std::function<void(IZtRobotEvent*)> ZtRobotTaskFunc;

/// What a task runs. Begin, Run and End are called on the task's thread.
class ZTROBOT_KERNEL_API IZtRobotTaskRunner : public IZtUnknown
{
  public:
    /// A run starts.
    virtual void Begin() = 0;
    /// Does the work; blocks for the whole job.
    /// @param runEvent the task's run event (the task's; valid during the call): the job
    ///        should return soon after Wait(0) on it reports false.
    /// @return the job's result, the runner's own meaning.
    virtual int Run(IZtRobotEvent* runEvent) = 0;
    /// The task leaves the running state.
    virtual void End() = 0;
    /// @return whether the job of the current run has been done.
    virtual bool IsDone() = 0;
    /// Has no effect.
    virtual void Reserved() = 0;
    /// @return a new runner of the same class without a job, with one reference for the
    ///         caller.
    virtual IZtRobotTaskRunner* NewInstance() = 0;
};

/// One thread that runs its runner once per Start. Start, Stop and IsRunning may be called
/// from any thread except the task's own (they wait for it).
class ZTROBOT_KERNEL_API IZtRobotTask : public IZtUnknown
{
  public:
    /// Runs the runner once on the task's thread; returns once the run has begun.
    /// @return true (at once when the task is already running); false without a runner.
    virtual bool Start() = 0;
    /// Asks the job to end (resets the run event) and waits until it has returned.
    virtual void Stop() = 0;
    /// @return whether a run is under way.
    virtual bool IsRunning() = 0;
};

/// A pool of tasks. Thread-safe: any thread may get tasks and run jobs.
class ZTROBOT_KERNEL_API IZtRobotTaskPool : public IZtUnknown
{
  public:
    /// Runs func on a pooled task; the task goes back to the pool once the job has returned.
    /// Jobs still running when the pool is destroyed are stopped.
    /// @param func the job (copied).
    /// @return false for an empty func.
    virtual bool RunTask(const ZtRobotTaskFunc& func) = 0;
    /// An idle task (or a new one) that will run runner.
    /// @param runner what the task runs; the task holds its own reference.
    /// @param task receives the task with one reference for the caller, whose last Release
    ///        stops the task and parks it in the pool.
    /// @return false for a null argument.
    virtual bool GetTask(IZtRobotTaskRunner* runner, IZtRobotTask** task) = 0;
    /// @return the number of idle tasks in the pool.
    virtual uint32 GetIdleCount() = 0;
};

extern "C" {

/// A pool with its worker thread started and no tasks yet. Any thread.
/// @param pool receives the new pool with one reference for the caller.
/// @return false when pool is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotTaskPool(IZtRobotTaskPool** pool);

} // extern "C"
