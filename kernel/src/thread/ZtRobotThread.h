#pragma once

#include <ZtRobotKernel/ZtRobotThread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// One worker thread running a callback. Start/Pause/Stop and the destructor belong to one
// controlling thread; the callback runs only on the worker.
class CZtRobotThread final : public IZtRobotThread
{
  public:
    enum State : uint32
    {
        Created = 0,
        Running = 1,
        Paused = 2,
        Exited = 3
    };

    CZtRobotThread();
    // Ends and joins a started worker (waits for the callback to return of its own accord).
    ~CZtRobotThread() override;

    bool SetThreadFunc(const ZtRobotThreadFunc& func) override;
    bool Start() override;
    void Pause() override;
    void Stop(uint32 waitMs) override;

    uint32 GetState() const { return m_state.load(); }

  private:
    void WorkerLoop();
    // Written only by the worker; wakes the controlling thread waiting in WaitForState.
    void SetState(State state);
    // Waits until the state is one of the two given.
    void WaitForState(State wanted, State orElse);

    std::unique_ptr<std::thread> m_worker; // null until the first Start
    ZtRobotThreadFunc m_func;              // set by the controlling thread while the worker is not calling it
    IZtRobotEvent* m_pauseRequest;
    IZtRobotEvent* m_exitRequest;
    std::atomic<uint32> m_state;
    std::mutex m_stateMutex; // pairs with m_stateChanged for waits on m_state
    std::condition_variable m_stateChanged;
};
