#pragma once

// What every part of the module ztrobot._core shares: the Python classes it builds its
// results from, how a RobotFailure becomes a Python exception, the checks of arguments
// that reach the library, and how a call that may wait runs so that Ctrl+C still works.
//
// Threads: a call that may wait on the controller runs with the GIL released. On the
// main thread (the only one Python delivers signals to) it runs on a worker of CallPool
// while the main thread waits in slices of kSignalSlice, taking the GIL between slices
// only to ask PyErr_CheckSignals; on other threads it runs in place. A call abandoned by
// Ctrl+C goes on to its end on the worker (the library's fixed 5 s reply time-out bounds
// it) and keeps the session open meanwhile, so the robot stays usable.

#include "RobotSession.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ZtRobotPython {

namespace py = pybind11;

// How long a wait goes without asking Python whether a signal came: Ctrl+C ends a wait
// within this (the promise is 100 ms).
constexpr std::chrono::milliseconds kSignalSlice(40);

// The library answers a request within this, or fails it (its own fixed time-out).
constexpr double kLibraryReplySeconds = 5.0;

// The names of the limbs by group id - 1 and of the hand's joints in pose order.
extern const char* const kLimbNames[kLimbsCount];
extern const char* const kHandJointNames[kHandJoints];

// Classes made in Python (ztrobot/_types.py, ztrobot/_errors.py), looked up on first use
// (those modules read the joint table from this one, so they cannot be imported before).
struct SPythonTypes
{
    py::object Pose, Angles, JointInfo, LinkStats;
    py::object RobotError, TimeoutError, LinkDownError, BadArgumentError;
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

// Threads for calls that may wait, made as needed and kept for the next call.
class CallPool
{
  public:
    static void Post(std::function<void()> job);
};

// The end of a call handed to a worker: a result or an exception.
template <class Result> class CallOutcome
{
  public:
    void Finish(std::optional<Result> result, std::exception_ptr error)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_result = std::move(result);
            m_error = error;
            m_done = true;
        }
        m_changed.notify_all();
    }
    // Waits up to slice; whether the call ended.
    bool WaitFor(std::chrono::milliseconds slice)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, slice, [this] { return m_done; });
    }
    Result Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_result);
    }

  private:
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    bool m_done = false;
    std::optional<Result> m_result;
    std::exception_ptr m_error;
};

struct SNothing
{};

// Runs a library call with the session held open and the GIL released; Ctrl+C on the
// main thread raises KeyboardInterrupt within kSignalSlice while the call ends on its
// worker. call is copied to the worker: it must capture by value what it uses (the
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
    CallPool::Post([outcome, session, operation, call]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                session->Run(operation, call);
                outcome->Finish(SNothing(), nullptr);
            } else {
                outcome->Finish(session->Run(operation, call), nullptr);
            }
        } catch (...) {
            outcome->Finish(std::nullopt, std::current_exception());
        }
    });
    std::optional<py::error_already_set> raised;
    {
        py::gil_scoped_release release;
        while (!outcome->WaitFor(kSignalSlice)) {
            if (SignalRaised(&raised))
                break;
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
void BindReports(py::module_& m);
void BindRobot(py::module_& m);

} // namespace ZtRobotPython
