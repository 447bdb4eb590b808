#pragma once

#include <ZtRobotKernel/ZtRobotThread.h>

#include <condition_variable>
#include <mutex>

// A manual-reset event on a mutex and a condition variable. Thread-safe.
class CZtRobotManualEvent final : public IZtRobotEvent
{
  public:
    explicit CZtRobotManualEvent(bool initialState);

    void Set() override;
    void Reset() override;
    bool Wait(uint32 timeoutMs) override;

  private:
    std::mutex m_stateMutex; // guards m_signalled
    std::condition_variable m_stateChanged;
    bool m_signalled;
};
