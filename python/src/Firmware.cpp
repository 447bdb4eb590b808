#include "Firmware.h"

#include <deque>
#include <sstream>

namespace ZtRobotPython {

namespace {

constexpr double kEndOfTransferProgress = 100.0;

// The update as both threads see it. The worker (library side) queues progress steps and
// waits for each to be handled when a progress function exists; the calling thread
// handles them and may ask the update to stop.
class UpdateExchange : public IZtRobotMovementUpdateStoppable
{
  public:
    explicit UpdateExchange(bool waitForEachStep) : m_waitForEachStep(waitForEachStep) {}
    virtual ~UpdateExchange() = default;

    // Worker side.
    void OnUpdateBegin() override {}
    void OnUpdateProgress(float progress, const char* text) override
    {
        // The library's end-of-transfer steps say 100; Python sees fractions throughout.
        const double fraction = progress >= kEndOfTransferProgress ? 1.0 : double(progress);
        if (!text || text[0] == '\0')
            m_blocksSent.fetch_add(1);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_steps.emplace_back(fraction, std::string(text != nullptr ? text : ""));
        const uint64_t number = ++m_queued;
        m_changed.notify_all();
        if (m_waitForEachStep)
            m_changed.wait(lock, [this, number] { return m_handled >= number || m_stop; });
    }
    void OnUpdateEnd(const int&) override {}
    bool StopRequested() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }
    void Finish(int result)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_result = result;
            m_done = true;
        }
        m_changed.notify_all();
    }

    // Calling side. Waits up to slice for a step or the end; takes the steps queued.
    bool WaitFor(std::chrono::milliseconds slice, std::deque<std::pair<double, std::string>>* steps)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, slice, [this] { return m_done || !m_steps.empty(); });
        steps->swap(m_steps);
        m_taken = m_queued;
        return m_done;
    }
    // Lets the worker go on after the steps taken were handled.
    void Handled()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_handled = m_taken;
        }
        m_changed.notify_all();
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }
    int Result()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_result;
    }
    uint64_t BlocksSent() const { return m_blocksSent.load(); }

  private:
    const bool m_waitForEachStep;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::deque<std::pair<double, std::string>> m_steps;
    uint64_t m_queued = 0;  // steps queued so far
    uint64_t m_taken = 0;   // of those, taken by the calling thread
    uint64_t m_handled = 0; // of those, handled (the worker waits for its own)
    bool m_stop = false;
    bool m_done = false;
    int m_result = ZT_MOVEMENT_ERR_UNKNOWN;
    std::atomic<uint64_t> m_blocksSent{0};
};

// The update itself, on a worker: one at a time, the unit selected and let go.
int RunUpdate(Session& session, IZtRobotMovementDevice* device, const std::string& path, uint32 mode,
              UpdateExchange& exchange)
{
    return session.Run("update_firmware", [&] {
        IZtRobotMovementUpdate* update = session.Update();
        if (update == nullptr)
            Session::Check(ZT_MOVEMENT_ERR_INIT, "update_firmware", "the update object was not created");
        std::unique_lock<std::mutex> one(session.UpdateMutex(), std::try_to_lock);
        if (!one.owns_lock())
            throw RobotFailure(ZT_MOVEMENT_ERR_UPGRADE_STATE, "update_firmware",
                               Session::ErrorText(ZT_MOVEMENT_ERR_UPGRADE_STATE),
                               "another update is running; one at a time");
        if (update->BeginUpdate(device) != 0)
            throw RobotFailure(ZT_MOVEMENT_ERR_UNKNOWN, "update_firmware",
                               Session::ErrorText(ZT_MOVEMENT_ERR_UNKNOWN),
                               "this unit cannot be updated (a finger is updated with its hand)");
        const int result = update->UpdateFirmware(mode, path.c_str(), &exchange);
        update->EndUpdate();
        return result;
    });
}

[[noreturn]] void RaiseInterrupted(const std::string& what)
{
    PyErr_SetString(PyExc_KeyboardInterrupt, what.c_str());
    throw py::error_already_set();
}

} // namespace

void UpdateFirmware(const std::shared_ptr<Session>& session, IZtRobotMovementDevice* device,
                    const std::string& path, uint32 mode, const py::object& progress)
{
    auto exchange = std::make_shared<UpdateExchange>(!progress.is_none());
    auto failure = std::make_shared<std::exception_ptr>();
    CallPool::Post([session, device, path, mode, exchange, failure] {
        int result = ZT_MOVEMENT_ERR_UNKNOWN;
        try {
            result = RunUpdate(*session, device, path, mode, *exchange);
        } catch (...) {
            *failure = std::current_exception(); // read only after Finish
        }
        exchange->Finish(result);
    });

    std::optional<py::error_already_set> progressError;
    std::optional<py::error_already_set> interrupted;
    bool done = false;
    std::deque<std::pair<double, std::string>> steps;
    while (!done) {
        {
            py::gil_scoped_release release;
            done = exchange->WaitFor(kSignalSlice, &steps);
        }
        for (const auto& [fraction, text] : steps) {
            if (progress.is_none() || progressError)
                break;
            try {
                progress(fraction, text);
            } catch (py::error_already_set& error) {
                progressError.emplace(std::move(error));
                exchange->Stop();
            }
        }
        steps.clear();
        exchange->Handled();
        if (!interrupted && !done && PyErr_CheckSignals() != 0) {
            interrupted.emplace();
            exchange->Stop();
        }
        if (interrupted && !done) {
            // A second Ctrl+C while the current block ends: leave at once.
            py::gil_scoped_release release;
            std::deque<std::pair<double, std::string>> ignored;
            while (!(done = exchange->WaitFor(kSignalSlice, &ignored))) {
                std::optional<py::error_already_set> again;
                if (SignalRaised(&again))
                    RaiseInterrupted("firmware update stopped; the current block is still ending, so whether "
                                     "the unit installed anything is not known yet");
            }
        }
    }
    if (progressError)
        throw std::move(*progressError);
    const int result = exchange->Result();
    if (interrupted) {
        interrupted.reset(); // replaced by a KeyboardInterrupt that says what happened
        std::ostringstream what;
        what << "firmware update stopped after " << exchange->BlocksSent() << " block(s): ";
        if (*failure == nullptr && result == 0)
            what << "the transfer had ended, so the unit installed the new firmware";
        else
            what << "nothing was installed (the unit keeps its old firmware)";
        RaiseInterrupted(what.str());
    }
    if (*failure)
        std::rethrow_exception(*failure);
    Session::Check(result, "update_firmware");
}

} // namespace ZtRobotPython
