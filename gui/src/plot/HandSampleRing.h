// HandSampleRing: the hand's latest finger positions over time, for the plot.
#pragma once

#include <ZtRobotRecording/HandRecording.h>

#include <cstddef>
#include <vector>

// One reading of the hand: when (ms on the sampler's clock), the seven angles in the joints'
// record order, and the link's round trip at that moment.
struct HandSample
{
    double timeMs = 0;
    ZtRobotRecordingUtils::SZtRobotJointAngles degrees{};
    double roundTripMs = -1; // -1: unknown
};

// A ring of the latest samples with a fixed capacity: an hour of sampling costs no more
// memory than 30 s. The capacity holds the plot's 30 s at up to 30 samples a second.
// Not thread-safe (the GUI thread's).
class HandSampleRing
{
  public:
    static constexpr std::size_t kCapacity = 1024;

    HandSampleRing();

    void push(const HandSample& sample);
    void clear();
    std::size_t size() const { return m_count; }
    // The i-th sample, 0 the oldest kept.
    const HandSample& at(std::size_t i) const;
    // The newest, or null when empty.
    const HandSample* latest() const;
    // The index of the oldest sample no older than windowMs before the newest.
    std::size_t firstWithin(double windowMs) const;
    // The memory the ring holds (it never grows after construction).
    std::size_t bytes() const { return m_samples.capacity() * sizeof(HandSample); }
    // Samples pushed since the last clear, also those the ring has let go.
    std::size_t pushed() const { return m_pushed; }

  private:
    std::vector<HandSample> m_samples;
    std::size_t m_head = 0; // where the next sample goes
    std::size_t m_count = 0;
    std::size_t m_pushed = 0;
};
