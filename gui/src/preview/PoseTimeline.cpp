// PoseTimeline: where a pose sequence is at a given time.
#include "PoseTimeline.h"

#include <ZtRobotPoseData/PoseFields.h>

#include <algorithm>
#include <cmath>

PoseTimeline::PoseTimeline(std::vector<FingerData> poses, const FingerData& startPose)
    : m_poses(std::move(poses)), m_startPose(startPose)
{
    // Each start is the sum of the earlier delays, with negative delays counted as 0. Delays 100,
    // -50 and 200 give starts 0, 100, 100 and an end of 300.
    int64_t at = 0;
    m_starts.reserve(m_poses.size() + 1);
    for (const FingerData& pose : m_poses) {
        m_starts.push_back(at);
        at += std::max<int64_t>(pose.delayMs, 0);
    }
    m_starts.push_back(at);
}

int64_t PoseTimeline::totalMs() const
{
    return m_starts.empty() ? 0 : m_starts.back();
}

int64_t PoseTimeline::startOf(int index) const
{
    // Any index outside the starts answers with the end time.
    if (index < 0 || index >= static_cast<int>(m_starts.size()))
        return totalMs();
    return m_starts[static_cast<size_t>(index)];
}

PoseTimeline::Frame PoseTimeline::frameAt(int64_t elapsedMs) const
{
    Frame frame;
    if (m_poses.empty()) {
        frame.finished = true;
        frame.pose = m_startPose;
        return frame;
    }
    const int64_t at = std::max<int64_t>(elapsedMs, 0);
    // The last pose whose start is not after now.
    const auto next = std::upper_bound(m_starts.begin(), m_starts.end() - 1, at);
    const int index = static_cast<int>(next - m_starts.begin()) - 1;
    frame.index = std::max(index, 0);
    frame.finished = at >= totalMs();

    const size_t i = static_cast<size_t>(frame.index);
    const FingerData& from = i == 0 ? m_startPose : m_poses[i - 1];
    const FingerData& to = m_poses[i];
    // A pose with a 200 ms delay moves in 200 ms, so 50 ms into it gives t = 0.25.
    const int64_t transition = std::min<int64_t>(kTransitionMs, std::max<int64_t>(to.delayMs, 0));
    const int64_t into = at - m_starts[i];
    frame.pose = frame.finished || transition == 0 || into >= transition
                     ? to
                     : blend(from, to, static_cast<double>(into) / static_cast<double>(transition));
    return frame;
}

FingerData PoseTimeline::blend(const FingerData& a, const FingerData& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Copying b keeps every field that is not a joint, such as the delay. With a joint at 0 and 90
    // and t = 0.25, the result is lround(22.5) = 23.
    FingerData mixed = b;
    for (const PoseField& joint : PoseFields::kJoints) {
        const int32_t x = joint.of(a);
        joint.set(mixed, static_cast<int32_t>(std::lround(x + (static_cast<double>(joint.of(b)) - x) * t)));
    }
    return mixed;
}
