#pragma once

// The counters behind ZtRobotMovementGetLinkStats, one set per link (the transfer owns it,
// its clients and their cutters add to it).
//
// Thread-safe and cheap on the hot path: every counter is a relaxed atomic, and a round
// trip is one atomic slot claim and one store into a ring; no lock is taken per frame. A
// reading (Snapshot) copies the ring and sorts it on the reader's thread; it may mix
// samples of requests completing meanwhile, which a statistic can live with.

#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotMovement/ZtRobotMovementLinkStats.h>

#include <atomic>

class CZtRobotLinkStats
{
  public:
    static constexpr uint32 kRttWindow = ZT_MOVEMENT_LINK_STATS_RTT_WINDOW;

    enum ECounter
    {
        RequestsSent,
        RequestsCompleted,
        RequestsTimedOut,
        RequestsLinkLost,
        LinkLosses,
        ReconnectAttempts,
        Reconnects,
        BytesIn,
        BytesOut,
        FramesIn,
        FramesRejected,
        Resyncs,
        FalseFrames, // reported as StalledFrames
        LateAnswers,
        CounterCount
    };

    CZtRobotLinkStats();
    CZtRobotLinkStats(const CZtRobotLinkStats&) = delete;
    CZtRobotLinkStats& operator=(const CZtRobotLinkStats&) = delete;

    void Add(ECounter counter, uint64 amount = 1)
    {
        m_counters[counter].fetch_add(amount, std::memory_order_relaxed);
    }
    uint64 Get(ECounter counter) const { return m_counters[counter].load(std::memory_order_relaxed); }

    // One completed request's round trip.
    void AddRoundTrip(int64 nanoseconds);

    // Fills every field of stats but Size, Version and Connected.
    void Snapshot(SZtRobotMovementLinkStats* stats) const;

  private:
    std::atomic<uint64> m_counters[CounterCount];
    // Round trips in microseconds, written round-robin; m_rttWritten counts all ever written.
    std::atomic<uint32> m_rttUs[kRttWindow];
    std::atomic<uint64> m_rttWritten;
};
