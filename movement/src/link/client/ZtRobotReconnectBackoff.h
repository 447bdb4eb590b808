#pragma once

// When the next connection attempt is due: the first at once, then after 50 ms, doubling
// up to 1 s between attempts, and at once again after the controller has answered. A
// controller that is down, or restarting and closing every connection it accepts, then
// sees a handful of attempts a second rather than thousands.
//
// Not thread-safe: the caller serialises (the transfer's reconnect lock, or the one
// supervisor thread).

#include <ZtRobotKernel/ZtRobotTypes.h>

class CZtRobotReconnectBackoff
{
  public:
    static constexpr int64 kFirstDelayNs = 50 * 1000000LL;
    static constexpr int64 kMaxDelayNs = 1000 * 1000000LL;

    // Other bounds for other waits (asking a silent controller again, polling a unit that
    // restarts).
    explicit CZtRobotReconnectBackoff(int64 firstDelayNs = kFirstDelayNs, int64 maxDelayNs = kMaxDelayNs)
        : m_firstDelayNs(firstDelayNs), m_maxDelayNs(maxDelayNs), m_delayNs(firstDelayNs)
    {}

    // Whether an attempt may start at now (monotonic nanoseconds).
    bool IsDue(int64 now) const { return !m_waiting || now >= m_nextAttemptNs; }

    // An attempt started at now; the next one waits the current delay, which then doubles.
    void Attempted(int64 now)
    {
        m_waiting = true;
        m_nextAttemptNs = now + m_delayNs;
        m_delayNs = m_delayNs * 2 > m_maxDelayNs ? m_maxDelayNs : m_delayNs * 2;
    }

    // The controller answered: the next loss starts with an immediate attempt.
    void Reset()
    {
        m_waiting = false;
        m_delayNs = m_firstDelayNs;
    }

    // When the next attempt is due (meaningful once one was made).
    int64 NextAttemptNs() const { return m_nextAttemptNs; }

  private:
    int64 m_firstDelayNs;
    int64 m_maxDelayNs;
    bool m_waiting = false;
    int64 m_nextAttemptNs = 0;
    int64 m_delayNs;
};
