/*
 * Replays one hand of a recording on a device, keeping the recorded timing. CheckRows validates
 * every row first, so nothing reaches the hand if any row is bad. ReplayHand then reads where the
 * hand is and has PlanReplay build the steps: soft-start steps (row < 0) that carry the hand to
 * the first row, followed by the recorded rows. Each step is sent at its planned offset from a
 * single start time, so a late send does not delay the steps after it. A stop request, a failed
 * read or a refused send ends the replay, and the result records the row and whether the soft
 * start was still running.
 */
#include <ZtRobotRecorder/HandReplay.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace ZtRobotRecorder {

using namespace ZtRobotRecordingUtils;

namespace {

typedef std::chrono::steady_clock Clock;

constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
// A stop request is noticed within this (a signal handler can only set a flag).
constexpr auto kStopPoll = std::chrono::milliseconds(2);

bool StopRequested(const SReplayOptions& options)
{
    // With no stop flag set in the options, a stop is never requested.
    return options.StopRequested != nullptr && options.StopRequested->load();
}

// Sleeps until when; false when a stop was requested first.
bool WaitUntil(Clock::time_point when, const SReplayOptions& options)
{
    for (;;) {
        if (StopRequested(options))
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= when)
            return true;
        // Sleeps at most kStopPoll at a time, so a stop is seen even during a long wait: a target
        // 15 ms away takes several 2 ms sleeps, each checking the flag.
        std::this_thread::sleep_for(std::min<Clock::duration>(when - now, kStopPoll));
    }
}

SReplayResult Invalid(size_t row, std::string message)
{
    SReplayResult result;
    result.Outcome = SReplayResult::eInvalid;
    result.Row = row;
    result.Message = std::move(message);
    return result;
}

} // namespace

constexpr double SReplayOptions::kDefaultSoftStartSpeed;

SReplayResult CheckRows(const SZtRobotHandRecording& recording)
{
    // Each hand in the recording adds kJointCount angles to a row, laid out one hand after
    // another.
    const size_t width = recording.hands.size() * size_t(kJointCount);
    for (size_t i = 0; i < recording.rows.size(); ++i) {
        const SZtRobotHandRecording::SRow& row = recording.rows[i];
        // Times must be finite, not negative and never decreasing; equal times are allowed.
        if (!std::isfinite(row.timeMs) || row.timeMs < 0.0 ||
            (i > 0 && row.timeMs < recording.rows[i - 1].timeMs))
            return Invalid(i, "its time is negative or earlier than the row before");
        if (row.degrees.size() != width)
            return Invalid(i, "it holds " + std::to_string(row.degrees.size()) + " angles instead of " +
                                  std::to_string(width));
        for (size_t v = 0; v < width; ++v) {
            // Written as a negated range test so that NaN fails it too.
            if (!(row.degrees[v] >= 0.0 && row.degrees[v] <= ZtRobotHandUtils::kMaxAngle))
                return Invalid(i, std::string("its ") + ZtRobotHandUtils::kJointNames[v % kJointCount] +
                                      " angle is outside 0..180 degrees");
        }
    }
    return SReplayResult();
}

SReplayResult ReplayHand(IZtRobotMovementHandDevice* hand, const SZtRobotHandRecording& recording,
                         int handIndex, const SReplayOptions& options)
{
    SReplayResult result = CheckRows(recording);
    if (result.Outcome != SReplayResult::eDone)
        return result;
    if (hand == nullptr)
        return Invalid(0, "there is no hand to replay on");

    uint16 now[kJointCount] = {};
    // Set before the read so that a failed read reports the failure as happening before the first
    // row.
    result.InSoftStart = true;
    result.Code = hand->GetFingerPosition(now);
    if (result.Code != 0) {
        result.Outcome = SReplayResult::eRefused;
        result.Message = "the hand's position could not be read";
        return result;
    }
    SZtRobotJointAngles from{};
    for (int j = 0; j < kJointCount; ++j)
        from[size_t(j)] = now[j] / double(ZtRobotHandUtils::kAngleScale);
    std::vector<SZtRobotReplayStep> steps;
    std::string error;
    if (!PlanReplay(recording, handIndex, from, options.Speed, options.SoftStartSpeed, &steps, &error))
        return Invalid(0, error);
    result.SoftStartMs = SoftStartMs(from, recording.Angles(0, handIndex), options.SoftStartSpeed);

    // Every step time is measured from this one start: an absolute schedule.
    const Clock::time_point start = Clock::now();
    for (const SZtRobotReplayStep& step : steps) {
        result.InSoftStart = step.row < 0;
        // Soft-start steps report row 0.
        result.Row = step.row < 0 ? 0 : size_t(step.row);
        if (!WaitUntil(start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double, std::milli>(step.atMs)),
                       options)) {
            result.Outcome = SReplayResult::eStopped;
            return result;
        }
        SReplaySend send;
        send.Row = step.row;
        send.PlannedMs = step.atMs;
        send.SentMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        uint16 values[kJointCount];
        for (int j = 0; j < kJointCount; ++j)
            values[j] = uint16(std::lround(step.degrees[size_t(j)] * ZtRobotHandUtils::kAngleScale));
        result.Code = hand->SetFingerPosition(values, true);
        if (result.Code != 0) {
            result.Outcome = SReplayResult::eRefused;
            return result;
        }
        if (options.StepSent)
            options.StepSent(send);
        // Only recorded rows are reported here, not soft-start steps.
        if (step.row >= 0 && options.RowSent)
            options.RowSent(size_t(step.row));
    }
    result.InSoftStart = false;
    // A Row equal to the row count means every row was sent.
    result.Row = recording.rows.size();
    return result;
}

} // namespace ZtRobotRecorder
