/*
 * Plays a recorded sequence of hand joint angles back on a hand device. CheckReplay validates the
 * options and rows first. ReplayHand then reads where the hand is and eases it in a straight line
 * to the first row, with no joint faster than the soft-start speed. After that it sends each row
 * at its recorded offset, divided by the speed factor. Every wait polls an optional shared stop
 * flag, and one result reports the outcome, the row reached, the device code and whether the soft
 * start was still running.
 */
#include <ZtRobotRecorder/HandReplay.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace ZtRobotRecorder {

namespace {

typedef std::chrono::steady_clock Clock;

constexpr int kJointCount = ZtRobotHandUtils::kJointCount;
// A stop request is noticed within this (a signal handler can only set a flag).
constexpr auto kStopPoll = std::chrono::milliseconds(2);

// With no flag set in the options, a stop can never be requested.
bool StopRequested(const SReplayOptions& options)
{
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
        // Sleeps in slices of at most kStopPoll, so the flag is checked at least that often; 10 ms
        // to go means about five 2 ms sleeps.
        std::this_thread::sleep_for(std::min<Clock::duration>(when - now, kStopPoll));
    }
}

// Scales by kAngleScale and rounds to nearest; CheckReplay keeps degrees within 0..kMaxAngle, so
// the product is never negative.
void ToTenths(const double degrees[kJointCount], uint16 out[kJointCount])
{
    for (int j = 0; j < kJointCount; ++j)
        out[j] = uint16(std::lround(degrees[j] * ZtRobotHandUtils::kAngleScale));
}

SReplayResult Invalid(size_t row, const std::string& message)
{
    SReplayResult result;
    result.Outcome = SReplayResult::eInvalid;
    result.Row = row;
    result.Message = message;
    return result;
}

} // namespace

constexpr double SReplayOptions::kMinSpeed;
constexpr double SReplayOptions::kMaxSpeed;
constexpr double SReplayOptions::kDefaultSoftStartSpeed;
constexpr double SReplayOptions::kSoftStartStepMs;

SReplayResult CheckReplay(const std::vector<SReplayRow>& rows, const SReplayOptions& options)
{
    // Written as a negated range test so that a NaN speed is rejected too.
    if (!(options.Speed >= SReplayOptions::kMinSpeed && options.Speed <= SReplayOptions::kMaxSpeed))
        return Invalid(0, "the speed factor must be from 0.5 to 2");
    if (!(options.SoftStartSpeed > 0.0))
        return Invalid(0, "the soft start needs a joint speed above 0 degrees per second");
    if (rows.empty())
        return Invalid(0, "there are no rows to replay");
    for (size_t i = 0; i < rows.size(); ++i) {
        // Equal times are allowed, so rows can share a time; a NaN or infinite time is rejected.
        if (!std::isfinite(rows[i].TimeMs) || (i > 0 && rows[i].TimeMs < rows[i - 1].TimeMs))
            return Invalid(i, "its time is earlier than the row before");
        for (int j = 0; j < kJointCount; ++j) {
            if (!(rows[i].Degrees[j] >= 0.0 && rows[i].Degrees[j] <= ZtRobotHandUtils::kMaxAngle))
                return Invalid(i, std::string("its ") + ZtRobotHandUtils::kJointNames[j] +
                                      " angle is outside 0..180 degrees");
        }
    }
    return SReplayResult();
}

// The joint with the widest travel sets the duration; 90 degrees at 45 degrees per second gives
// 2000 ms. A speed of zero or below gives 0.
double SoftStartMs(const double from[kJointCount], const double to[kJointCount], double degreesPerSecond)
{
    double widest = 0.0;
    for (int j = 0; j < kJointCount; ++j)
        widest = std::max(widest, std::fabs(to[j] - from[j]));
    return degreesPerSecond > 0.0 ? widest / degreesPerSecond * 1000.0 : 0.0;
}

SReplayResult ReplayHand(IZtRobotMovementHandDevice* hand, const std::vector<SReplayRow>& rows,
                         const SReplayOptions& options)
{
    SReplayResult result = CheckReplay(rows, options);
    if (result.Outcome != SReplayResult::eDone)
        return result;
    if (hand == nullptr)
        return Invalid(0, "there is no hand to replay on");

    // Soft start: from where the hand is, in a straight line, no joint faster than asked.
    result.InSoftStart = true;
    uint16 now[kJointCount] = {};
    result.Code = hand->GetFingerPosition(now);
    if (result.Code != 0) {
        result.Outcome = SReplayResult::eRefused;
        return result;
    }
    double from[kJointCount];
    // Turns the device's scaled units back into degrees for the interpolation.
    for (int j = 0; j < kJointCount; ++j)
        from[j] = now[j] / double(ZtRobotHandUtils::kAngleScale);
    result.SoftStartMs = SoftStartMs(from, rows[0].Degrees, options.SoftStartSpeed);
    // A duration of 2.5 steps rounds up to 3 steps; when the hand already sits at row 0, steps is
    // 0 and nothing is sent.
    const int steps = int(std::ceil(result.SoftStartMs / SReplayOptions::kSoftStartStepMs));
    const Clock::time_point softStart = Clock::now();
    for (int step = 1; step <= steps; ++step) {
        const double at = step * SReplayOptions::kSoftStartStepMs;
        // Each step waits for the start of its slot, then sends the pose due at the slot's end, so
        // the hand moves toward a point it should reach by then.
        if (!WaitUntil(softStart + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(
                                           at - SReplayOptions::kSoftStartStepMs)),
                       options)) {
            result.Outcome = SReplayResult::eStopped;
            return result;
        }
        // Caps the last, partial step at the first row itself; for 2.5 steps the shares are 0.4,
        // 0.8 and 1.0.
        const double share = std::min(1.0, at / result.SoftStartMs);
        double degrees[kJointCount];
        for (int j = 0; j < kJointCount; ++j)
            degrees[j] = from[j] + (rows[0].Degrees[j] - from[j]) * share;
        uint16 values[kJointCount];
        ToTenths(degrees, values);
        result.Code = hand->SetFingerPosition(values, true);
        if (result.Code != 0) {
            result.Outcome = SReplayResult::eRefused;
            return result;
        }
    }
    // The hand reaches the first row within a step after the last one was sent.
    if (steps > 0 && !WaitUntil(softStart + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double, std::milli>(
                                                    steps * SReplayOptions::kSoftStartStepMs)),
                                options)) {
        result.Outcome = SReplayResult::eStopped;
        return result;
    }
    result.InSoftStart = false;

    // The clock restarts after the soft start, so row 0 is due at once and later rows keep their
    // spacing.
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < rows.size(); ++i) {
        result.Row = i;
        // With speed 2, a row recorded 1000 ms after the first is due after 500 ms.
        const double dueMs = (rows[i].TimeMs - rows[0].TimeMs) / options.Speed;
        if (!WaitUntil(start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double, std::milli>(dueMs)),
                       options)) {
            result.Outcome = SReplayResult::eStopped;
            return result;
        }
        uint16 values[kJointCount];
        ToTenths(rows[i].Degrees, values);
        result.Code = hand->SetFingerPosition(values, true);
        if (result.Code != 0) {
            result.Outcome = SReplayResult::eRefused;
            return result;
        }
        // Called only after the device accepted the row.
        if (options.RowSent)
            options.RowSent(i);
    }
    // Past the last index, marking that every row was sent.
    result.Row = rows.size();
    return result;
}

} // namespace ZtRobotRecorder
