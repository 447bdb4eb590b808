/*
 * Runs a callback over and over on one worker thread, steered by two manual events: a pause
 * request and an exit request. The worker publishes its state through SetState. Start, Pause, Stop
 * and the destructor block in WaitForState until the wanted state or Exited is reached, so none of
 * them hangs once the worker has ended. On each pass with no pause requested, the worker calls the
 * callback again and hands it the pause event.
 */
#include "thread/ZtRobotThread.h"

#include "thread/ZtRobotManualEvent.h"

namespace {
// How long the worker looks at each request event per pass; also throttles a callback that
// returns at once.
constexpr uint32 RequestPollMs = 1;
} // namespace

CZtRobotThread::CZtRobotThread()
    : m_pauseRequest(new CZtRobotManualEvent(false)), m_exitRequest(new CZtRobotManualEvent(false)),
      m_state(Created)
{}

CZtRobotThread::~CZtRobotThread()
{
    if (m_worker) {
        m_exitRequest->Set();
        WaitForState(Exited, Exited);
        m_worker->join();
        m_worker.reset();
    }
    m_pauseRequest->Release();
    m_pauseRequest = nullptr;
    m_exitRequest->Release();
    m_exitRequest = nullptr;
}

bool CZtRobotThread::SetThreadFunc(const ZtRobotThreadFunc& func)
{
    m_func = func;
    return true;
}

bool CZtRobotThread::Start()
{
    if (!m_func)
        return false;
    // The worker runs once per object: an exited one cannot be resumed.
    if (m_state.load() == Exited)
        return false;
    // Cleared before the worker is made or woken, so its next pass sees no pause request and
    // enters Running.
    m_pauseRequest->Reset();
    if (!m_worker)
        m_worker.reset(new std::thread(&CZtRobotThread::WorkerLoop, this));
    WaitForState(Running, Exited);
    return m_state.load() == Running;
}

void CZtRobotThread::Pause()
{
    if (!m_worker)
        return;
    m_pauseRequest->Set();
    WaitForState(Paused, Exited);
}

void CZtRobotThread::Stop(uint32 /*waitMs*/)
{
    if (!m_worker)
        return;
    m_exitRequest->Set();
    WaitForState(Exited, Exited);
}

void CZtRobotThread::SetState(State state)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // The store and the notify both happen under the mutex, so a waiter cannot test its predicate
    // between them and miss the wake-up.
    m_state.exchange(state);
    m_stateChanged.notify_all();
}

void CZtRobotThread::WaitForState(State wanted, State orElse)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    m_stateChanged.wait(lock, [&] {
        const uint32 state = m_state.load();
        return state == wanted || state == orElse;
    });
}

void CZtRobotThread::WorkerLoop()
{
    bool running = false;
    // Each Wait blocks up to RequestPollMs while its event is unsignalled, so a paused worker
    // checks about once per millisecond. An exit requested before the first pass goes straight to
    // Exited without ever reaching Running.
    if (!m_exitRequest->Wait(RequestPollMs)) {
        do {
            const bool pauseRequested = m_pauseRequest->Wait(RequestPollMs);
            if (!pauseRequested) {
                if (!running) {
                    SetState(Running);
                    running = true;
                }
                m_func(m_pauseRequest);
            } else if (running) {
                // Paused is published only on the change from running, so a pause held across many
                // passes notifies once.
                SetState(Paused);
                running = false;
            }
        } while (!m_exitRequest->Wait(RequestPollMs));
    }
    SetState(Exited);
}

bool ZtCreateRobotThread(IZtRobotThread** thread)
{
    if (thread == nullptr)
        return false;
    *thread = new CZtRobotThread();
    return true;
}
