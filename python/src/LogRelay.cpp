// The library's log lines in Python's logging, under the logger "ztrobot".
//
// Threads: the kernel's log facade hands each line to ReadLine on the thread that wrote it
// (the library's own threads among them); ReadLine only queues a copy and never touches
// Python. The relay's own thread takes the GIL to pass queued lines to logging, and reads
// the logger's level again after each batch, so the library formats only the levels Python
// wants. The relay starts with the first connection and ends at interpreter exit (atexit,
// after every robot has closed), when the lines still queued are passed on first.

#include "Binding.h"

#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace ZtRobotPython {

namespace {

// Python's levels (logging.CRITICAL and the rest).
constexpr int kPyCritical = 50;
constexpr int kPyError = 40;
constexpr int kPyWarning = 30;
constexpr int kPyInfo = 20;
constexpr int kPyDebug = 10;

// The library's levels: 0 fatal, 1 failures, 2 warnings, 3 traces (the transfer's lines
// in debug mode among them), 4 and above debugging detail.
int PythonLevel(int level)
{
    switch (level) {
    case 0:
        return kPyCritical;
    case 1:
        return kPyError;
    case 2:
        return kPyWarning;
    case 3:
        return kPyInfo;
    default:
        return level < 0 ? kPyCritical : kPyDebug;
    }
}

// The highest library level whose lines Python's logger at effectiveLevel would keep.
int HighestWanted(int effectiveLevel)
{
    if (effectiveLevel > kPyCritical)
        return -1;
    if (effectiveLevel > kPyError)
        return 0;
    if (effectiveLevel > kPyWarning)
        return 1;
    if (effectiveLevel > kPyInfo)
        return 2;
    if (effectiveLevel > kPyDebug)
        return 3;
    return std::numeric_limits<int>::max();
}

class LogRelay
{
  public:
    // Leaked on purpose: a library thread may still write a line while the process ends.
    static LogRelay& Get()
    {
        static LogRelay* relay = new LogRelay();
        return *relay;
    }

    // With the GIL held. Starts the relay once (never again after Stop) and reads the level.
    void Start()
    {
        py::object logger = py::module_::import("logging").attr("getLogger")("ztrobot");
        const int wanted = HighestWanted(logger.attr("getEffectiveLevel")().cast<int>());
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        if (!m_thread.joinable()) {
            m_logger.reset(new py::object(std::move(logger)));
            ZtRobotLogUtils::SetLineReader(&LogRelay::ReadLine, this, wanted);
            m_thread = std::thread([this] { Relay(); });
        } else {
            ZtRobotLogUtils::SetLineReaderLevel(wanted);
        }
    }

    // With the GIL held. Passes on what is queued, then ends the relay for good.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return;
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            py::gil_scoped_release release;
            m_thread.join();
        }
        ZtRobotLogUtils::SetLineReader(nullptr, nullptr, -1);
        m_logger.reset();
    }

  private:
    // Lines beyond this wait are dropped (the oldest first), and the loss is told once
    // the relay catches up.
    static constexpr size_t kMaxQueued = 10000;

    static void ReadLine(void* context, int level, const char* text)
    {
        auto* relay = static_cast<LogRelay*>(context);
        {
            std::lock_guard<std::mutex> lock(relay->m_mutex);
            if (relay->m_stopped)
                return;
            if (relay->m_lines.size() >= kMaxQueued) {
                relay->m_lines.pop_front();
                ++relay->m_dropped;
            }
            relay->m_lines.emplace_back(level, text);
        }
        relay->m_changed.notify_one();
    }

    void Relay()
    {
        std::deque<std::pair<int, std::string>> lines;
        for (;;) {
            uint64_t dropped = 0;
            bool stopping = false;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopped || !m_lines.empty(); });
                lines.swap(m_lines);
                std::swap(dropped, m_dropped);
                stopping = m_stopped;
            }
            if (!lines.empty() || dropped > 0) {
                py::gil_scoped_acquire acquire;
                try {
                    if (dropped > 0)
                        m_logger->attr("warning")(
                            "%d log lines of the library were dropped (logging fell behind)", dropped);
                    for (const auto& [level, text] : lines)
                        m_logger->attr("log")(PythonLevel(level), "%s", text);
                    const int wanted = HighestWanted(m_logger->attr("getEffectiveLevel")().cast<int>());
                    ZtRobotLogUtils::SetLineReaderLevel(stopping ? -1 : wanted);
                } catch (py::error_already_set& error) {
                    error.discard_as_unraisable("ztrobot log relay");
                }
                lines.clear();
            }
            if (stopping)
                return;
        }
    }

    std::mutex m_mutex; // guards m_lines, m_dropped, m_stopped and starting m_thread
    std::condition_variable m_changed;
    std::deque<std::pair<int, std::string>> m_lines;
    uint64_t m_dropped = 0;
    bool m_stopped = false;
    std::thread m_thread;
    std::unique_ptr<py::object> m_logger; // logging.getLogger("ztrobot"); used with the GIL only
};

} // namespace

void BindLogging(py::module_& m)
{
    // The interpreter's folder is not the scripts' own: the file log goes to the user's
    // state folder. Set before any connection loads the logger.
    ZtRobotLogUtils::SetLogFolder(eZtRobotLogFolderUser);
    m.def(
        "_relay_logs", [] { LogRelay::Get().Start(); },
        "Passes the library's log lines to logging.getLogger('ztrobot') from now on, at the levels it "
        "keeps now (read again after each line passed on).");
    m.def(
        "_stop_log_relay", [] { LogRelay::Get().Stop(); },
        "Passes on the lines still queued and ends the relay (at interpreter exit).");
}

} // namespace ZtRobotPython
