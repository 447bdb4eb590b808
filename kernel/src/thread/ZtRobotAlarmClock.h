#pragma once

#include <ZtRobotKernel/ZtRobotThread.h>

#include <atomic>
#include <mutex>

// A timeout clock. One thread waits; any thread may stop it. The stop is handed over by a
// manual event, so a waiter wakes at once, not at its next poll.
class CZtRobotAlarmClock final : public IZtRobotAlarmClock
{
  public:
    CZtRobotAlarmClock();
    ~CZtRobotAlarmClock() override;

    void Restart() override;
    void Start(uint32 periodMs) override;
    void Stop() override;
    bool Wait() override;
    bool IsTimeUp(bool* stopped) override;

  private:
    // Milliseconds since the period began, with a fraction.
    double ElapsedMilliseconds();
    void RestartPeriod();

    int64 m_startTime;              // monotonic nanoseconds; guarded by m_startTimeMutex
    std::atomic<uint32> m_periodMs; // written by Start only
    std::mutex m_startTimeMutex;    // guards m_startTime
    IZtRobotEvent* m_stopped;       // signalled = stopped
};
