/*
 * A manual-reset event: Set wakes every waiter, and the state stays signalled until Reset. A
 * waiter that arrives after Set passes at once.
 */
#include "thread/ZtRobotManualEvent.h"

#include <chrono>

CZtRobotManualEvent::CZtRobotManualEvent(bool initialState) : m_signalled(initialState)
{}

void CZtRobotManualEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_signalled = true;
    m_stateChanged.notify_all();
}

void CZtRobotManualEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // No notify is needed here, because no waiter waits for the unsignalled state.
    m_signalled = false;
}

bool CZtRobotManualEvent::Wait(uint32 timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // A zero timeout is a poll: it reports the current state without blocking.
    if (m_signalled || timeoutMs == 0)
        return m_signalled;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The predicate keeps a spurious wake-up from ending the wait early.
    return m_stateChanged.wait_until(lock, deadline, [this] { return m_signalled; });
}

bool ZtCreateRobotManualEvent(bool initialState, IZtRobotEvent** event)
{
    if (event == nullptr)
        return false;
    *event = new CZtRobotManualEvent(initialState);
    return true;
}
