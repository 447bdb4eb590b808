#include "Binding.h"

#include <cmath>
#include <deque>
#include <limits>
#include <sstream>
#include <thread>

namespace ZtRobotPython {

const char* const kLimbNames[kLimbsCount] = {"arm1", "arm2", "head", "waist", "leg5", "leg6"};
const char* const kHandJointNames[kHandJoints] = {"thumb_bend", "index",      "middle",      "ring",
                                                  "little",     "thumb_side", "thumb_spread"};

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

// The workers of CallPool. Leaked on purpose: a worker may still be finishing an
// abandoned call when the interpreter ends, and must never find its pool destroyed.
class Workers
{
  public:
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (m_idle < m_jobs.size()) {
                ++m_idle; // counted idle until it takes its first job
                std::thread([this] { Work(); }).detach();
            }
        }
        m_changed.notify_one();
    }

  private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_jobs.empty(); });
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            --m_idle;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++m_idle;
        }
    }

    std::mutex m_mutex; // guards m_jobs and m_idle
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    size_t m_idle = 0;
};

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
        return made;
    }();
    return *types;
}

void RaiseFailure(const RobotFailure& failure)
{
    py::object error =
        ErrorClassFor(failure.Code())(failure.what(), failure.Code(), failure.Text(), failure.Operation());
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

double ReadNumber(const py::handle& value, const char* operation, const char* name)
{
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr())))
        WrongType(operation, name, "a number (int or float)", value);
    const double number = PyFloat_AsDouble(value.ptr());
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
    if (!std::isfinite(degrees) || degrees < 0 || degrees > kMaxAngle) {
        std::ostringstream hint;
        hint << name << " must be 0 to 180 degrees, got " << degrees;
        BadArgument(operation, hint.str());
    }
    return uint16(std::lround(degrees * kAngleScale));
}

double AngleFromWire(uint16 value)
{
    return value / kAngleScale;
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

void CallPool::Post(std::function<void()> job)
{
    static Workers* workers = new Workers();
    workers->Post(std::move(job));
}

} // namespace ZtRobotPython
