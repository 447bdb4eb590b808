#pragma once

#include <ZtRobotKernel/ZtRobotThread.h>

#include <condition_variable>
#include <mutex>

// Two manual-reset events waited on together. Thread-safe.
class CZtRobotSignal final : public IZtRobotSignal
{
  public:
    CZtRobotSignal();

    bool Notify() override;
    bool Abort() override;
    void Reset() override;
    int Wait(uint32 timeoutMs) override;
    void Clear() override;

  private:
    std::mutex m_eventsMutex; // guards both flags
    std::condition_variable m_eventsChanged;
    bool m_notified;
    bool m_aborted;
};
