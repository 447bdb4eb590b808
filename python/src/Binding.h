#pragma once

// What every part of the module ztrobot._core shares: the Python classes it builds its
// results from, how a RobotFailure becomes a Python exception, the checks of arguments
// that reach the library, and how a call that may wait runs so that Ctrl+C still works.
//
// Threads: a call that may wait on the controller runs with the GIL released. On the
// main thread (the only one Python delivers signals to) it runs on a lane of CallPool
// while the main thread waits: a short spin first (most calls end within it), then in
// slices of kSignalSlice, taking the GIL between slices only to ask PyErr_CheckSignals; on
// other threads it runs in place. A call abandoned by
// Ctrl+C goes on to its end on its lane (the library's fixed 5 s reply time-out bounds
// it) and keeps the session open meanwhile, so the robot stays usable.

#include "RobotSession.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace ZtRobotPython {

namespace py = pybind11;

// How long a wait goes without asking Python whether a signal came: Ctrl+C ends a wait
// within this (the promise is 100 ms).
constexpr std::chrono::milliseconds kSignalSlice(40);

// The library answers a request within this, or fails it (its own fixed time-out).
constexpr double kLibraryReplySeconds = 5.0;

// The names of the limbs by group id - 1.
extern const char* const kLimbNames[kLimbsCount];

// Classes made in Python (ztrobot/_types.py, ztrobot/_errors.py), looked up on first use
// (those modules read the joint table from this one, so they cannot be imported before).
struct SPythonTypes
{
    py::object Pose, Angles, JointInfo, LinkStats;
    py::object RobotError, TimeoutError, LinkDownError, BadArgumentError, Stopped, ControllerNotFound,
        ProfileRefused;
};
SPythonTypes& Types();

// Sets the Python exception for a failure (the translator registered by the module).
void RaiseFailure(const RobotFailure& failure);

// A value check on the Python side, reported like the library's own range error.
[[noreturn]] void BadArgument(const char* operation, const std::string& hint,
                              int code = ZT_MOVEMENT_ERR_OUT_OF_RANGE);
// A wrong type: TypeError naming the argument and what it must be.
[[noreturn]] void WrongType(const char* operation, const char* name, const char* expected,
                            const py::handle& given);

// Argument readers. Each refuses bool (True is not a number, a hand or a time-out here),
// other wrong types with TypeError, and values out of range with BadArgumentError.
double ReadNumber(const py::handle& value, const char* operation, const char* name);
// Whether ReadNumber takes it: int, float, or another real scalar (NumPy's), not a bool.
bool IsRealNumber(const py::handle& value);
int64_t ReadWhole(const py::handle& value, const char* operation, const char* name, int64_t lowest,
                  int64_t highest);
// Seconds, finite and 0 or more.
std::chrono::milliseconds ReadSeconds(const py::handle& value, const char* operation, const char* name);
// None for "no limit", else as ReadSeconds.
std::optional<std::chrono::milliseconds> ReadOptionalSeconds(const py::handle& value, const char* operation,
                                                             const char* name);
// A file path: str or os.PathLike, not empty, without NUL.
std::string ReadPath(const py::handle& value, const char* operation, const char* name);
// Degrees of a hand joint (0 to 180) in the hand's tenths of a degree.
uint16 AngleToWire(const char* operation, const char* name, double degrees);
double AngleFromWire(uint16 value);

std::string FixedText(const char* text, size_t size);

// Asks Python whether a signal came (takes the GIL, which the caller must not hold);
// when its handler raised, the exception is kept in *raised and true is returned.
bool SignalRaised(std::optional<py::error_already_set>* raised);

// Whether this is Python's main thread, the one signal handlers run on.
bool OnMainThread();

// How long a waiting side spins before it blocks. Most calls end within a round trip to the
// controller, and the next call follows within a few microseconds of Python: handing a call
// over by spinning costs far less than waking a sleeping thread. Both spins are bounded, so
// an idle program sleeps.
constexpr std::chrono::microseconds kCallerSpin(500); // the caller, for the call's end
constexpr std::chrono::microseconds kLaneSpin(300);   // a lane, for its next call

// Spins until ready() or budget has passed, yielding the processor between short rounds
// (the library's threads need it on a busy machine); ready()'s last answer.
template <class Ready> bool SpinUntil(Ready ready, std::chrono::microseconds budget);

// The end of a call handed to a lane: finished once by the lane, awaited by the caller.
class CallCompletion
{
  public:
    virtual ~CallCompletion() = default;
    // Marks the call ended and wakes a caller that blocks on it. The lane's last touch.
    void Finish();
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Spins up to budget for the end; whether it came.
    bool SpinFor(std::chrono::microseconds budget) const;
    // Blocks up to slice; whether the call ended.
    bool WaitFor(std::chrono::milliseconds slice);

  private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_blocked{false}; // the caller sleeps (or is about to): Finish must wake it
    std::mutex m_mutex;                 // pairs with m_woken for the caller's sleep
    std::condition_variable m_woken;
};

// Threads ("lanes") for calls that may wait, each running one call at a time. A call goes
// to the lane that ended the last one, which is still spinning for it when calls follow
// each other; a new lane is made only while every lane is busy (a call abandoned by
// Ctrl+C still ends on its lane). Idle lanes block. Lanes are never ended: one may still
// finish an abandoned call when the interpreter ends.
class CallPool
{
  public:
    // Runs work on a lane, then finishes done (may be null: work reports its own end).
    static void Post(std::function<void()> work, std::shared_ptr<CallCompletion> done = nullptr);
};

// The outcome of a call handed to a lane: a result or an exception, set on the lane
// before Finish and taken by the caller after Done.
template <class Result> class CallOutcome : public CallCompletion
{
  public:
    void Set(std::optional<Result> result, std::exception_ptr error)
    {
        m_result = std::move(result);
        m_error = error;
    }
    Result Take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_result);
    }

  private:
    std::optional<Result> m_result;
    std::exception_ptr m_error;
};

void CpuRelax();

template <class Ready> bool SpinUntil(Ready ready, std::chrono::microseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (ready())
                return true;
            CpuRelax();
        }
        if (std::chrono::steady_clock::now() >= end)
            return ready();
        std::this_thread::yield();
    }
}

struct SNothing
{};

// Runs a library call with the session held open and the GIL released; Ctrl+C on the
// main thread raises KeyboardInterrupt within kSignalSlice while the call ends on its
// lane. call is copied to the lane: it must capture by value what it uses (the
// session shared_ptr keeps the devices alive).
template <class Call>
auto Blocking(const std::shared_ptr<Session>& session, const char* operation, Call call) -> decltype(call())
{
    using Result = decltype(call());
    if (!OnMainThread()) {
        py::gil_scoped_release release;
        return session->Run(operation, call);
    }
    using Stored = std::conditional_t<std::is_void_v<Result>, SNothing, Result>;
    auto outcome = std::make_shared<CallOutcome<Stored>>();
    std::optional<py::error_already_set> raised;
    {
        py::gil_scoped_release release;
        CallPool::Post(
            [outcome, session, operation, call]() mutable {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        session->Run(operation, call);
                        outcome->Set(SNothing(), nullptr);
                    } else {
                        outcome->Set(session->Run(operation, call), nullptr);
                    }
                } catch (...) {
                    outcome->Set(std::nullopt, std::current_exception());
                }
            },
            outcome);
        if (!outcome->SpinFor(kCallerSpin)) {
            while (!outcome->WaitFor(kSignalSlice)) {
                if (SignalRaised(&raised))
                    break;
            }
        }
    }
    if (raised)
        throw std::move(*raised);
    if constexpr (std::is_void_v<Result>)
        outcome->Take();
    else
        return outcome->Take();
}

// Registers the classes of a subject on the module (BindHand and the other units: Devices.h).
void BindLogging(py::module_& m);
void BindReports(py::module_& m);
void BindRobot(py::module_& m);

} // namespace ZtRobotPython
