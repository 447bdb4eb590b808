#pragma once

// Tells a dead link from a slow or quiet one by what the controller sends. A controller
// that is alive answers every request within the request time-out however busy it is, and
// any byte it sends (a report, a working frame, a piece of a large frame) shows it is there.
//
// The rule: a request that is waited for is itself the probe, so the link sends nothing of
// its own while one is pending (a controller that serves one request at a time would serve
// the link's probe first and make the host's request wait twice). Doubt starts only when a
// request times out after kQuietMs or more without a byte, or when kProbeAnswerMs pass
// without a byte after a request went out (one nobody waits for is answered all the same,
// within the same time). Then, once nothing is pending, the
// link asks something cheap (a probe); the link is dead when that probe goes kProbeAnswerMs
// without a byte, or when doubt has lasted two request time-outs without one (a host that
// keeps a request pending all the while). An idle link sends nothing: the system's own
// keep-alive finds a dead peer or path (see CZtRobotMovementTCPClient), and the next request
// finds a hung controller.
//
// Not thread-safe: the supervisor thread alone uses it.

#include <ZtRobotKernel/ZtRobotTypes.h>

class CZtRobotLinkWatch
{
  public:
    static constexpr int64 kQuietMs = 2000;
    // The request time-out: the longest a live controller takes to answer.
    static constexpr int64 kProbeAnswerMs = 5000;

    // What the link showed by one moment.
    struct SObservation
    {
        int64 nowNs;
        uint64 bytesIn;  // bytes received so far
        uint64 framesIn; // whole frames received so far
        uint64 timedOut; // the host's requests that timed out so far
        uint64 sent;     // the host's requests sent so far, waiting or not
        bool awaiting;   // a request (the host's or the link's own) is pending
    };

    enum class EAction
    {
        None,
        Probe, // send a probe now, then call Probed
        Dead,  // give the link up
    };

    // The link (re)started with these figures.
    void Restart(const SObservation& seen)
    {
        m_bytesIn = seen.bytesIn;
        m_framesIn = seen.framesIn;
        m_timedOut = seen.timedOut;
        m_sent = seen.sent;
        m_sentSinceByteNs = 0;
        m_lastByteNs = m_lastFrameNs = seen.nowNs;
        m_doubtSinceNs = 0;
        m_probeSentNs = 0;
    }

    // What to do now.
    EAction Observe(const SObservation& seen)
    {
        const int64 now = seen.nowNs;
        if (seen.framesIn != m_framesIn) {
            m_framesIn = seen.framesIn;
            m_lastFrameNs = now;
        }
        if (seen.bytesIn != m_bytesIn) {
            m_bytesIn = seen.bytesIn;
            m_lastByteNs = now;
            m_sentSinceByteNs = 0;
            m_doubtSinceNs = 0;
            m_probeSentNs = 0;
        }
        if (seen.sent != m_sent) {
            m_sent = seen.sent;
            if (m_sentSinceByteNs == 0)
                m_sentSinceByteNs = now;
        }
        if (seen.timedOut != m_timedOut) {
            m_timedOut = seen.timedOut;
            if (m_doubtSinceNs == 0 && now - m_lastByteNs >= kQuietMs * kNsPerMs)
                m_doubtSinceNs = now;
        }
        if (m_doubtSinceNs == 0 && m_sentSinceByteNs != 0 &&
            now - m_sentSinceByteNs >= kProbeAnswerMs * kNsPerMs)
            m_doubtSinceNs = now;
        if (m_doubtSinceNs == 0)
            return EAction::None;
        if (m_probeSentNs != 0 && now - m_probeSentNs >= kProbeAnswerMs * kNsPerMs)
            return EAction::Dead;
        if (now - m_doubtSinceNs >= 2 * kProbeAnswerMs * kNsPerMs)
            return EAction::Dead;
        return m_probeSentNs == 0 && !seen.awaiting ? EAction::Probe : EAction::None;
    }

    // A probe went out at nowNs.
    void Probed(int64 nowNs) { m_probeSentNs = nowNs == 0 ? 1 : nowNs; }

    // Milliseconds since the last whole frame, and since the last byte, at nowNs.
    int64 QuietMs(int64 nowNs) const { return (nowNs - m_lastFrameNs) / kNsPerMs; }
    int64 SilentMs(int64 nowNs) const { return (nowNs - m_lastByteNs) / kNsPerMs; }

  private:
    static constexpr int64 kNsPerMs = 1000000;

    uint64 m_bytesIn = 0;
    uint64 m_framesIn = 0;
    uint64 m_timedOut = 0;
    uint64 m_sent = 0;
    int64 m_sentSinceByteNs = 0; // 0: no request went out since the last byte
    int64 m_lastByteNs = 0;
    int64 m_lastFrameNs = 0;
    int64 m_doubtSinceNs = 0; // 0: no request timed out in silence since the last byte
    int64 m_probeSentNs = 0;  // 0: no probe out since the last byte
};
