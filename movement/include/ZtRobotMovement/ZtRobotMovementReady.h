#pragma once

/// @file
/// A ready-made system callback for hosts that only need to wait for the library's state 2
/// (ZT_SYSTEM_STATE_READY) before they take the factory: a wait that sleeps until the state
/// arrives or the time is up, with no polling. Header only.

#include <ZtRobotMovement/ZtRobotMovement.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

/// Waits for the library's state 2.
///
/// Register it with ZtCreateRobotRegisterSysCB, then call Wait. Thread-safe: OnSystemState
/// runs on the library's supervisor thread (or the registering thread), Wait on the host's.
/// It must outlive its registration (until ZtRobotMovementUninit or a new registration).
class CZtRobotMovementReadyWaiter : public IZtRobotMovementSysCallBack
{
  public:
    /// Notes state 2 and wakes the waiting thread; never blocks beyond its own lock.
    /// @param state an EZtRobotSystemState value.
    void OnSystemState(int state) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (state == ZT_SYSTEM_STATE_READY)
            m_ready = true;
        m_changed.notify_all();
    }

    /// Sleeps until state 2 has arrived (at once when it already has) or the time is up.
    /// Thread: the host's.
    /// @param timeoutMs the longest wait in milliseconds.
    /// @return true once the library is ready; false when the time ran out first.
    bool Wait(unsigned timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_ready; });
    }

  private:
    std::mutex m_mutex; // guards m_ready
    std::condition_variable m_changed;
    bool m_ready = false;
};
