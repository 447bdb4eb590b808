/*
 * Keeps one link's counters and a ring of round-trip samples, all as relaxed atomics, and turns
 * them into the public stats record when asked. Counters are added and read by their ECounter
 * index. Snapshot copies each counter into the record through a table of member pointers kept in
 * ECounter order, so FalseFrames is reported as StalledFrames. AddRoundTrip claims a ring slot
 * with a single fetch_add and stores the microseconds there. Snapshot copies the filled slots,
 * sorts the copy and reads the median, 99th percentile and maximum by nearest rank.
 */
#include "client/ZtRobotLinkStats.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Where each counter goes in the public record, in ECounter order.
uint64_t SZtRobotMovementLinkStats::*const kCounterFields[CZtRobotLinkStats::CounterCount] = {
    &SZtRobotMovementLinkStats::RequestsSent,     &SZtRobotMovementLinkStats::RequestsCompleted,
    &SZtRobotMovementLinkStats::RequestsTimedOut, &SZtRobotMovementLinkStats::RequestsLinkLost,
    &SZtRobotMovementLinkStats::LinkLosses,       &SZtRobotMovementLinkStats::ReconnectAttempts,
    &SZtRobotMovementLinkStats::Reconnects,       &SZtRobotMovementLinkStats::BytesIn,
    &SZtRobotMovementLinkStats::BytesOut,         &SZtRobotMovementLinkStats::FramesIn,
    &SZtRobotMovementLinkStats::FramesRejected,   &SZtRobotMovementLinkStats::Resyncs,
    &SZtRobotMovementLinkStats::StalledFrames,    &SZtRobotMovementLinkStats::LateAnswers,
};

} // namespace

CZtRobotLinkStats::CZtRobotLinkStats() : m_rttWritten(0)
{
    for (std::atomic<uint64>& counter : m_counters)
        counter.store(0, std::memory_order_relaxed);
    for (std::atomic<uint32>& slot : m_rttUs)
        slot.store(0, std::memory_order_relaxed);
}

void CZtRobotLinkStats::AddRoundTrip(int64 nanoseconds)
{
    // Negative durations count as 0, nanoseconds are truncated to whole microseconds, and anything
    // above the uint32 range (about 71 minutes) is clipped to its maximum.
    const int64 us = nanoseconds < 0 ? 0 : nanoseconds / 1000;
    const uint32 clipped =
        us > int64(std::numeric_limits<uint32>::max()) ? std::numeric_limits<uint32>::max() : uint32(us);
    // Claim the slot first so two completing threads never write the same one.
    const uint64 claimed = m_rttWritten.fetch_add(1, std::memory_order_relaxed);
    // The slot index wraps, so once the window is full each new sample overwrites the oldest:
    // sample number kRttWindow + 1 lands in slot 0 again.
    m_rttUs[claimed % kRttWindow].store(clipped, std::memory_order_relaxed);
}

void CZtRobotLinkStats::Snapshot(SZtRobotMovementLinkStats* stats) const
{
    for (int counter = 0; counter < CounterCount; ++counter)
        stats->*kCounterFields[counter] = Get(ECounter(counter));

    const uint64 written = m_rttWritten.load(std::memory_order_relaxed);
    // Only the first min(written, kRttWindow) slots have ever been written. After a wrap every
    // slot is read, and slot order does not matter because the copy is sorted.
    const uint32 count = uint32(std::min<uint64>(written, kRttWindow));
    std::vector<uint32> samples(count);
    for (uint32 i = 0; i < count; ++i)
        samples[i] = m_rttUs[i].load(std::memory_order_relaxed);
    stats->RttSamples = count;
    stats->RttMedianUs = stats->RttP99Us = stats->RttMaxUs = 0;
    // With no samples, RttSamples and all three figures stay 0.
    if (count == 0)
        return;
    std::sort(samples.begin(), samples.end());
    // Nearest rank: the smallest sample with at least the fraction of samples at or below it.
    auto rank = [count](uint32 percent) { return (uint64(count) * percent + 99) / 100 - 1; };
    // For count 10, rank(50) is (500 + 99) / 100 - 1 = 4, the fifth smallest, and rank(99) is (990
    // + 99) / 100 - 1 = 9, the largest. Since count is at least 1, a rank never goes below 0.
    stats->RttMedianUs = samples[rank(50)];
    stats->RttP99Us = samples[rank(99)];
    stats->RttMaxUs = samples[count - 1];
}
