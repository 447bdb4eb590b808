/*
 * Measures a period on the monotonic clock and lets one thread sleep until the period ends or
 * another thread stops the clock. The stopped state lives in a manual event that starts signalled,
 * so a new clock counts as stopped until Start resets it. Start records the period and start time,
 * and Wait and IsTimeUp compare the elapsed time with the period. A Wait that reaches the end of
 * the period also restarts it, so repeated calls return once per period.
 */
#include "thread/ZtRobotAlarmClock.h"

#include "ZtPlatform.h"
#include "thread/ZtRobotManualEvent.h"

#include <algorithm>
#include <cmath>

CZtRobotAlarmClock::CZtRobotAlarmClock()
    : m_startTime(0), m_periodMs(0), m_stopped(new CZtRobotManualEvent(true))
{}

CZtRobotAlarmClock::~CZtRobotAlarmClock()
{
    m_stopped->Release();
    m_stopped = nullptr;
}

double CZtRobotAlarmClock::ElapsedMilliseconds()
{
    const int64 now = ZtPlatform::MonotonicNanoseconds();
    std::lock_guard<std::mutex> lock(m_startTimeMutex);
    return static_cast<double>(now - m_startTime) / 1000000.0;
}

void CZtRobotAlarmClock::RestartPeriod()
{
    std::lock_guard<std::mutex> lock(m_startTimeMutex);
    m_startTime = ZtPlatform::MonotonicNanoseconds();
}

// A stopped clock ignores this, so only Start can begin timing again.
void CZtRobotAlarmClock::Restart()
{
    if (!m_stopped->Wait(0))
        RestartPeriod();
}

void CZtRobotAlarmClock::Start(uint32 periodMs)
{
    m_stopped->Reset();
    m_periodMs.store(periodMs);
    RestartPeriod();
}

void CZtRobotAlarmClock::Stop()
{
    if (!m_stopped->Wait(0))
        m_stopped->Set();
}

bool CZtRobotAlarmClock::Wait()
{
    if (m_stopped->Wait(0))
        return true;
    for (;;) {
        const double remainingMs = static_cast<double>(m_periodMs.load()) - ElapsedMilliseconds();
        if (remainingMs < 0.0) {
            RestartPeriod();
            return false;
        }
        // Sleep on the event until the period is due (a Restart from another thread moves the
        // end; the loop then waits again); a Stop wakes the event at once.
        const uint32 waitMs = static_cast<uint32>(std::min(std::floor(remainingMs) + 1.0, 4294967294.0));
        // waitMs rounds up, so with 2.3 ms left it waits 2 + 1 = 3 ms and the loop never wakes
        // before the period is due. The cap keeps the cast inside uint32. A true result means Stop
        // signalled the event.
        if (m_stopped->Wait(waitMs))
            return true;
    }
}

bool CZtRobotAlarmClock::IsTimeUp(bool* stopped)
{
    const bool isStopped = m_stopped->Wait(0);
    if (stopped != nullptr)
        *stopped = isStopped;
    if (isStopped)
        return false;
    // While stopped this always gives false; *stopped lets the caller tell a stopped clock from
    // one whose time is not yet up.
    return ElapsedMilliseconds() > static_cast<double>(m_periodMs.load());
}

bool ZtCreateRobotAlarmClock(IZtRobotAlarmClock** clock)
{
    if (clock == nullptr)
        return false;
    *clock = new CZtRobotAlarmClock();
    return true;
}
