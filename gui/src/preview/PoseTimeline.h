// PoseTimeline: where a pose sequence is at a given time.
#pragma once

#include <ZtRobotPoseData/FingerData.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a played pose sequence stands at a given time. Pose i starts when the delays of
// the poses before it have passed; the hand then moves from the pose before (or from the
// start pose) to pose i in a short transition and holds pose i for the rest of its delay.
// Negative delays count as 0. Plain value, no Qt event loop.
class PoseTimeline
{
  public:
    // Longest move from one pose to the next; a shorter delay moves within the delay.
    static constexpr int64_t kTransitionMs = 300;

    struct Frame
    {
        int index = -1;  // the pose started last; -1 for an empty sequence
        FingerData pose; // what the hand shows now (delay field: that of pose index)
        bool finished = false;
    };

    PoseTimeline() = default;
    PoseTimeline(std::vector<FingerData> poses, const FingerData& startPose);

    int size() const { return static_cast<int>(m_poses.size()); }
    // The stored pose index (0 <= index < size()).
    const FingerData& pose(int index) const { return m_poses[static_cast<size_t>(index)]; }
    int64_t totalMs() const;
    // When pose index starts, in ms from the start of playing.
    int64_t startOf(int index) const;
    Frame frameAt(int64_t elapsedMs) const;

    // Linear blend of the seven angles, rounded; t is clamped to 0..1. The delay is b's.
    static FingerData blend(const FingerData& a, const FingerData& b, double t);

  private:
    std::vector<FingerData> m_poses;
    std::vector<int64_t> m_starts; // one more than the poses: the last is the end
    FingerData m_startPose;
};
