#include "Binding.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace ZtRobotPython {

const char* const kLimbNames[kLimbsCount] = {"arm1", "arm2", "head", "waist", "leg5", "leg6"};

namespace {

py::object ErrorClassFor(int code)
{
    switch (code) {
    case ZT_MOVEMENT_ERR_TIMEOUT:
    case ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT:
    case ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT:
        return Types().TimeoutError;
    case ZT_MOVEMENT_ERR_NETWORK:
    case ZT_MOVEMENT_ERR_CONNECT:
    case ZT_MOVEMENT_ERR_LINK_DOWN:
        return Types().LinkDownError;
    case ZT_MOVEMENT_ERR_FILE_ARGUMENT:
    case ZT_MOVEMENT_ERR_FILE:
    case ZT_MOVEMENT_ERR_FILE_OPEN:
    case ZT_MOVEMENT_ERR_NULL_ARGUMENT:
    case ZT_MOVEMENT_ERR_OUT_OF_RANGE:
    case ZT_MOVEMENT_ERR_UNSUPPORTED_MOTOR:
        return Types().BadArgumentError;
    default:
        return Types().RobotError;
    }
}

// A thread of CallPool: takes one call at a time, spins a while for the next, then blocks.
class Lane
{
  public:
    void Start()
    {
        std::thread([this] { Loop(); }).detach();
    }
    // Only for a lane that is idle (just taken from the pool).
    void Give(std::function<void()> work, std::shared_ptr<CallCompletion> done)
    {
        m_work = std::move(work);
        m_done = std::move(done);
        m_hasWork.store(true); // sequentially consistent with m_blocked: see Loop
        if (m_blocked.load()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_woken.notify_one();
        }
    }

  private:
    void Loop();

    std::atomic<bool> m_hasWork{false};
    std::atomic<bool> m_blocked{false};
    std::mutex m_mutex; // pairs with m_woken for the lane's sleep
    std::condition_variable m_woken;
    // Written by Give before m_hasWork is set, read by the lane after it sees it.
    std::function<void()> m_work;
    std::shared_ptr<CallCompletion> m_done;
};

// The lanes, idle ones last-ended first. Leaked on purpose: a lane may still be finishing
// an abandoned call when the interpreter ends, and must never find its pool destroyed.
class Lanes
{
  public:
    static Lanes& Get()
    {
        static Lanes* lanes = new Lanes();
        return *lanes;
    }
    Lane* Take()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                Lane* lane = m_idle.back();
                m_idle.pop_back();
                return lane;
            }
        }
        auto* lane = new Lane();
        lane->Start();
        return lane;
    }
    void Return(Lane* lane)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.push_back(lane);
    }

  private:
    std::mutex m_mutex; // guards m_idle
    std::vector<Lane*> m_idle;
};

void Lane::Loop()
{
    for (;;) {
        if (!SpinUntil([this] { return m_hasWork.load(std::memory_order_acquire); }, kLaneSpin)) {
            // Either Give sees m_blocked set and wakes the lane under the mutex, or the lane
            // sees m_hasWork set before it sleeps (both atomics sequentially consistent).
            std::unique_lock<std::mutex> lock(m_mutex);
            m_blocked.store(true);
            m_woken.wait(lock, [this] { return m_hasWork.load(); });
            m_blocked.store(false);
        }
        std::function<void()> work = std::move(m_work);
        std::shared_ptr<CallCompletion> done = std::move(m_done);
        m_hasWork.store(false, std::memory_order_relaxed);
        work();
        work = nullptr;
        // Idle again before the caller learns the end, so the caller's next call finds this
        // lane (still spinning) rather than making another.
        Lanes::Get().Return(this);
        if (done)
            done->Finish();
    }
}

std::string TypeName(const py::handle& value)
{
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

} // namespace

SPythonTypes& Types()
{
    // Lives until the interpreter ends; leaked on purpose so no Python object is freed
    // after finalisation.
    static SPythonTypes* types = [] {
        auto* made = new SPythonTypes();
        py::module_ records = py::module_::import("ztrobot._types");
        py::module_ errors = py::module_::import("ztrobot._errors");
        made->Pose = records.attr("Pose");
        made->Angles = records.attr("Angles");
        made->JointInfo = records.attr("JointInfo");
        made->LinkStats = records.attr("LinkStats");
        made->RobotError = errors.attr("RobotError");
        made->TimeoutError = errors.attr("TimeoutError");
        made->LinkDownError = errors.attr("LinkDownError");
        made->BadArgumentError = errors.attr("BadArgumentError");
        made->Stopped = errors.attr("Stopped");
        made->ControllerNotFound = errors.attr("ControllerNotFound");
        made->ProfileRefused = errors.attr("ProfileRefused");
        return made;
    }();
    return *types;
}

void RaiseFailure(const RobotFailure& failure)
{
    py::object kind;
    switch (failure.Kind()) {
    case RobotFailure::EKind::Stopped:
        kind = Types().Stopped;
        break;
    case RobotFailure::EKind::ControllerNotFound:
        kind = Types().ControllerNotFound;
        break;
    case RobotFailure::EKind::ProfileRefused:
        kind = Types().ProfileRefused;
        break;
    case RobotFailure::EKind::ByCode:
        kind = ErrorClassFor(failure.Code());
        break;
    }
    py::object error = kind(failure.what(), failure.Code(), failure.Text(), failure.Operation());
    if (!failure.Reason().empty())
        error.attr("reason") = failure.Reason();
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

void BadArgument(const char* operation, const std::string& hint, int code)
{
    throw RobotFailure(code, operation, Session::ErrorText(code), hint);
}

void WrongType(const char* operation, const char* name, const char* expected, const py::handle& given)
{
    std::ostringstream text;
    text << operation << ": " << name << " must be " << expected << ", not " << TypeName(given);
    throw py::type_error(text.str());
}

namespace {

// A truth value is not a number here, NumPy's bool included (it has no __index__).
bool IsTruthValue(const py::handle& value)
{
    return PyBool_Check(value.ptr()) || TypeName(value) == "bool_" || TypeName(value) == "bool";
}

} // namespace

bool IsRealNumber(const py::handle& value)
{
    if (PyBool_Check(value.ptr()))
        return false;
    if (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()))
        return true;
    if (IsTruthValue(value))
        return false;
    // An array is not one number (NumPy's arrays convert when they hold one element); a
    // 0-dimensional one is.
    if (PySequence_Check(value.ptr()) &&
        !(PyObject_HasAttrString(value.ptr(), "ndim") && py::int_(value.attr("ndim")).cast<long>() == 0))
        return false;
    if (PyIndex_Check(value.ptr()))
        return true;
    // Other real scalars (NumPy's float32, float16, ...) say so with __float__; text and
    // complex numbers do not count.
    PyNumberMethods* number = Py_TYPE(value.ptr())->tp_as_number;
    return number != nullptr && number->nb_float != nullptr && !PyComplex_Check(value.ptr()) &&
           TypeName(value).find("complex") == std::string::npos;
}

double ReadNumber(const py::handle& value, const char* operation, const char* name)
{
    if (!IsRealNumber(value))
        WrongType(operation, name, "a number (int, float or a NumPy number)", value);
    double number = 0;
    if (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr())) {
        number = PyFloat_AsDouble(value.ptr());
    } else if (PyIndex_Check(value.ptr())) {
        py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        if (!whole)
            throw py::error_already_set();
        number = PyFloat_AsDouble(whole.ptr());
    } else {
        py::object real = py::reinterpret_steal<py::object>(PyNumber_Float(value.ptr()));
        if (!real)
            throw py::error_already_set();
        number = PyFloat_AsDouble(real.ptr());
    }
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        std::ostringstream hint;
        hint << name << " is too large";
        BadArgument(operation, hint.str());
    }
    return number;
}

int64_t ReadWhole(const py::handle& value, const char* operation, const char* name, int64_t lowest,
                  int64_t highest)
{
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr()))
        WrongType(operation, name, "a whole number (int)", value);
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0 || whole < lowest || whole > highest) {
        std::ostringstream hint;
        hint << name << " must be " << lowest << " to " << highest << ", got "
             << py::str(value).cast<std::string>();
        BadArgument(operation, hint.str());
    }
    return int64_t(whole);
}

std::chrono::milliseconds ReadSeconds(const py::handle& value, const char* operation, const char* name)
{
    // Beyond a year is no time-out anyone means; it also keeps the milliseconds in range.
    constexpr double kLongestSeconds = 365.0 * 24 * 3600;
    const double seconds = ReadNumber(value, operation, name);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongestSeconds) {
        std::ostringstream hint;
        hint << "the time-out " << name << " must be a number of seconds, 0 or more, got " << seconds;
        BadArgument(operation, hint.str());
    }
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

std::optional<std::chrono::milliseconds> ReadOptionalSeconds(const py::handle& value, const char* operation,
                                                             const char* name)
{
    if (value.is_none())
        return std::nullopt;
    return ReadSeconds(value, operation, name);
}

std::string ReadPath(const py::handle& value, const char* operation, const char* name)
{
    if (!py::isinstance<py::str>(value) && !PyObject_HasAttrString(value.ptr(), "__fspath__"))
        WrongType(operation, name, "a path (str or os.PathLike)", value);
    py::object path = py::module_::import("os").attr("fspath")(value);
    if (!py::isinstance<py::str>(path))
        WrongType(operation, name, "a text path (str or os.PathLike of str)", path);
    const std::string text = path.cast<std::string>();
    if (text.empty())
        BadArgument(operation, std::string(name) + " is empty", ZT_MOVEMENT_ERR_FILE_ARGUMENT);
    if (text.find('\0') != std::string::npos)
        BadArgument(operation, std::string(name) + " holds a NUL character", ZT_MOVEMENT_ERR_FILE_ARGUMENT);
    return text;
}

uint16 AngleToWire(const char* operation, const char* name, double degrees)
{
    if (!std::isfinite(degrees) || degrees < 0 || degrees > ZtRobotHandUtils::kMaxAngle) {
        std::ostringstream hint;
        hint << name << " must be 0 to 180 degrees, got " << degrees;
        BadArgument(operation, hint.str());
    }
    return uint16(std::lround(degrees * ZtRobotHandUtils::kAngleScale));
}

double AngleFromWire(uint16 value)
{
    return value / double(ZtRobotHandUtils::kAngleScale);
}

std::string FixedText(const char* text, size_t size)
{
    size_t length = 0;
    while (length < size && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

bool SignalRaised(std::optional<py::error_already_set>* raised)
{
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() == 0)
        return false;
    raised->emplace();
    return true;
}

bool OnMainThread()
{
    static const unsigned long mainThread = [] {
        return py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    }();
    return PyThread_get_thread_ident() == mainThread;
}

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void CallCompletion::Finish()
{
    m_done.store(true); // sequentially consistent with m_blocked: see WaitFor
    if (m_blocked.load()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken.notify_all();
    }
}

bool CallCompletion::SpinFor(std::chrono::microseconds budget) const
{
    return SpinUntil([this] { return Done(); }, budget);
}

bool CallCompletion::WaitFor(std::chrono::milliseconds slice)
{
    if (Done())
        return true;
    // Either Finish sees m_blocked set and wakes this wait under the mutex, or this wait
    // sees m_done set before it sleeps.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_blocked.store(true);
    const bool done = m_woken.wait_for(lock, slice, [this] { return m_done.load(); });
    m_blocked.store(false);
    return done;
}

void CallPool::Post(std::function<void()> work, std::shared_ptr<CallCompletion> done)
{
    Lanes::Get().Take()->Give(std::move(work), std::move(done));
}

} // namespace ZtRobotPython
