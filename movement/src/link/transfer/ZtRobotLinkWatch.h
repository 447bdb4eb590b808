#pragma once

// Tells a dead link from a quiet one by what the controller sends. A controller that is
// alive answers a request within the request time-out however busy it is; one that sends
// nothing at all, not even the answer to a probe, for that long is gone (a pulled cable,
// a powered-off or hung controller, a path that drops everything), whatever the socket
// says.
//
// The rule: after kQuietMs without a whole frame from the controller, ask it something
// cheap (a probe); when kProbeAnswerMs more pass without any frame, the link is dead. So
// a silent link is given up about 7 s after the last frame; a controller that answers
// every request after 4 s, or only sends reports, is never taken for dead.
//
// Not thread-safe: the supervisor thread alone uses it.

#include <ZtRobotKernel/ZtRobotTypes.h>

class CZtRobotLinkWatch
{
  public:
    static constexpr int64 kQuietMs = 2000;
    // The request time-out: the longest a live controller takes to answer.
    static constexpr int64 kProbeAnswerMs = 5000;

    enum class EAction
    {
        None,
        Probe, // send a probe now, then call Probed
        Dead,  // give the link up
    };

    // The link (re)started at nowNs with framesIn frames received so far.
    void Restart(int64 nowNs, uint64 framesIn)
    {
        m_framesIn = framesIn;
        m_lastHeardNs = nowNs;
        m_probeSentNs = 0;
    }

    // What to do at nowNs, with framesIn frames received so far.
    EAction Observe(int64 nowNs, uint64 framesIn)
    {
        if (framesIn != m_framesIn) {
            m_framesIn = framesIn;
            m_lastHeardNs = nowNs;
            m_probeSentNs = 0;
        }
        if (m_probeSentNs != 0)
            return nowNs - m_probeSentNs >= kProbeAnswerMs * kNsPerMs ? EAction::Dead : EAction::None;
        return nowNs - m_lastHeardNs >= kQuietMs * kNsPerMs ? EAction::Probe : EAction::None;
    }

    // A probe went out at nowNs.
    void Probed(int64 nowNs) { m_probeSentNs = nowNs == 0 ? 1 : nowNs; }

    // Milliseconds since the last frame, at nowNs.
    int64 QuietMs(int64 nowNs) const { return (nowNs - m_lastHeardNs) / kNsPerMs; }

  private:
    static constexpr int64 kNsPerMs = 1000000;

    uint64 m_framesIn = 0;
    int64 m_lastHeardNs = 0;
    int64 m_probeSentNs = 0; // 0: no probe out since the last frame
};
