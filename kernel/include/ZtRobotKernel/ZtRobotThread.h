#pragma once

/// @file
/// Worker threads, manual-reset events, two-event signals and timeout clocks.

#include <ZtRobotKernel/ZtRobotObject.h>

#include <functional>

/// A manual-reset event. Thread-safe.
class ZTROBOT_KERNEL_API IZtRobotEvent : public IZtUnknown
{
  public:
    /// Signals the event and wakes every waiter; it stays signalled until Reset.
    virtual void Set() = 0;
    /// Clears the event.
    virtual void Reset() = 0;
    /// Waits for the event.
    /// @param timeoutMs the longest wait; 0 only polls; there is no value that waits without
    ///        limit.
    /// @return true as soon as the event is signalled, false once timeoutMs have passed.
    virtual bool Wait(uint32 timeoutMs) = 0;
};

/// The worker callback: runs on the worker thread, one call at a time. It receives the
/// pause-request event and must return soon after that event is set (test it with Wait(0)
/// or Wait(1) between steps); it is called again and again while the thread runs.
typedef std::function<void(IZtRobotEvent*)> ZtRobotThreadFunc;

/// One worker thread that repeatedly runs a callback and can be paused, resumed and
/// stopped. Start, Pause and Stop are meant for one controlling thread, never the callback.
class ZTROBOT_KERNEL_API IZtRobotThread : public IZtUnknown
{
  public:
    /// Stores a copy of the callback (set it before Start, not while the worker runs).
    /// @param func the callback.
    /// @return whether it was stored.
    virtual bool SetThreadFunc(const ZtRobotThreadFunc& func) = 0;
    /// Starts the worker (first call) or resumes it after Pause; returns once the callback
    /// is being called.
    /// @return false without a callback, or when the worker has already exited.
    virtual bool Start() = 0;
    /// Returns once the callback has returned and will not be called until the next Start.
    /// Returns at once on a thread that was never started or has exited.
    virtual void Pause() = 0;
    /// Ends the worker; returns once the worker loop is over (it is joined on destruction).
    /// waitMs is accepted but does not bound the wait: the callback is never cut off, so
    /// pause a running thread first. Returns at once on a thread that was never started.
    /// @param waitMs accepted for compatibility; not a bound.
    virtual void Stop(uint32 waitMs) = 0;
};

/// Two manual-reset events waited on together. Thread-safe.
class ZTROBOT_KERNEL_API IZtRobotSignal : public IZtUnknown
{
  public:
    /// Signals the first event.
    /// @return whether it was signalled.
    virtual bool Notify() = 0;
    /// Signals the second event.
    /// @return whether it was signalled.
    virtual bool Abort() = 0;
    /// Resets both events.
    virtual void Reset() = 0;
    /// Waits for either event.
    /// @param timeoutMs the longest wait; ZtRobotWaitInfinite waits without limit.
    /// @return 1: the first event is signalled (also when both are); 2: only the second;
    ///         3: timeout; 0: the wait failed.
    virtual int Wait(uint32 timeoutMs) = 0;
    /// Resets both events (same as Reset).
    virtual void Clear() = 0;
};

/// The "wait without limit" value for IZtRobotSignal::Wait.
constexpr uint32 ZtRobotWaitInfinite = 0xFFFFFFFFu;

/// A timeout clock that one thread waits on and another can stop early. Has no thread of its
/// own: the waiting thread does the timing. Thread-safe for one waiter plus any stoppers.
class ZTROBOT_KERNEL_API IZtRobotAlarmClock : public IZtUnknown
{
  public:
    /// Starts a new period now, if the clock is running; does nothing on a stopped clock.
    virtual void Restart() = 0;
    /// Runs the clock with the given period, starting now (re-arms a running clock).
    /// @param periodMs the period in milliseconds.
    virtual void Start(uint32 periodMs) = 0;
    /// Stops the clock and wakes a thread in Wait at once.
    virtual void Stop() = 0;
    /// Waits until the clock is stopped or its period runs out.
    /// @return true when the clock is (or becomes) stopped; false when the period runs out
    ///         first, in which case the next period begins at that moment.
    virtual bool Wait() = 0;
    /// Looks at the clock without waiting.
    /// @param stopped receives whether the clock is stopped.
    /// @return false when stopped; while running, whether the period has run out.
    virtual bool IsTimeUp(bool* stopped) = 0;
};

extern "C" {

/// A manual-reset event. Any thread.
/// @param initialState true to start signalled.
/// @param event receives the new event with one reference for the caller.
/// @return false when event is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotManualEvent(bool initialState, IZtRobotEvent** event);

/// A thread object without an operating-system thread yet (made by the first Start). Any
/// thread. The last Release stops and joins the worker.
/// @param thread receives the new object with one reference for the caller.
/// @return false when thread is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotThread(IZtRobotThread** thread);

/// A signal with both events not signalled. Any thread.
/// @param signal receives the new signal with one reference for the caller.
/// @return false when signal is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotSignal(IZtRobotSignal** signal);

/// A stopped alarm clock. Any thread.
/// @param clock receives the new clock with one reference for the caller.
/// @return false when clock is null.
ZTROBOT_KERNEL_API bool ZtCreateRobotAlarmClock(IZtRobotAlarmClock** clock);

} // extern "C"
