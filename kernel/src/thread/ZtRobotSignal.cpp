/*
 * Two flags, notified and aborted, kept under one mutex. Notify and Abort each set their own flag
 * and wake all waiters. Both flags stay set until Reset, or Clear, which calls it, clears them
 * together.
 */
#include "thread/ZtRobotSignal.h"

#include <chrono>

CZtRobotSignal::CZtRobotSignal() : m_notified(false), m_aborted(false)
{}

bool CZtRobotSignal::Notify()
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_notified = true;
    m_eventsChanged.notify_all();
    return true;
}

bool CZtRobotSignal::Abort()
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_aborted = true;
    m_eventsChanged.notify_all();
    return true;
}

void CZtRobotSignal::Reset()
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_notified = false;
    m_aborted = false;
}

void CZtRobotSignal::Clear()
{
    Reset();
}

int CZtRobotSignal::Wait(uint32 timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_eventsMutex);
    auto eitherSet = [this] { return m_notified || m_aborted; };
    if (timeoutMs == ZtRobotWaitInfinite) {
        m_eventsChanged.wait(lock, eitherSet);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!m_eventsChanged.wait_until(lock, deadline, eitherSet))
            return 3;
    }
    // Notify takes precedence, so Wait gives 1 when notified even if aborted as well, 2 when only
    // aborted, and 3 on timeout.
    return m_notified ? 1 : 2;
}

bool ZtCreateRobotSignal(IZtRobotSignal** signal)
{
    if (signal == nullptr)
        return false;
    *signal = new CZtRobotSignal();
    return true;
}
