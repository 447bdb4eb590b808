#pragma once

// Replaying a recorded hand motion on the hand: the recording format's replay plan (a soft
// start from where the hand is to the first row, then every row at its recorded time
// divided by the speed factor), each step sent as a position command the hand must accept.
// For the command-line program and the Python module.

#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotRecording/HandRecording.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace ZtRobotRecorder {

// One position the replay sent: which row it was and when it went, against when the plan
// had it go. Both times are milliseconds from the replay's start on the replayer's own
// clock; the plan's are absolute (a step held up delays no step after it).
struct SReplaySend
{
    long Row = -1; // the recording's row (0-based), -1 for a step of the soft start
    double PlannedMs = 0.0;
    double SentMs = 0.0; // when its wait ended and it went to the hand
};

struct SReplayOptions
{
    // Degrees per second the soft start moves the joint with the farthest way at.
    static constexpr double kDefaultSoftStartSpeed = 60.0;

    double Speed = 1.0; // ZtRobotRecordingUtils::kMinReplaySpeed .. kMaxReplaySpeed
    double SoftStartSpeed = kDefaultSoftStartSpeed;
    // Set from any thread (a signal handler, another thread) to stop at once.
    const std::atomic<bool>* StopRequested = nullptr;
    // Called on the replaying thread after each row was accepted (its 0-based index).
    std::function<void(size_t row)> RowSent;
    // Called on the replaying thread after each step (the soft start's too) was accepted.
    std::function<void(const SReplaySend& send)> StepSent;
};

struct SReplayResult
{
    enum EOutcome
    {
        eDone,
        eRefused, // the hand refused Row (Code), or during the soft start (InSoftStart)
        eStopped, // stopped before Row was sent, or during the soft start
        eInvalid, // nothing was sent: Message says why (Row which row, when a row is at fault)
    } Outcome = eDone;
    int Code = 0;
    size_t Row = 0;
    bool InSoftStart = false;
    double SoftStartMs = 0.0;
    std::string Message;
};

// Checks what the recording format's reader checks of a file, for rows made in memory
// (the Python module's): times from 0 or later that never go back, angles within the
// hand's range. eDone when they can be replayed.
SReplayResult CheckRows(const ZtRobotRecordingUtils::SZtRobotHandRecording& recording);

// Replays the recorded hand handIndex on the calling thread, which it holds for the length
// of the motion. Nothing is sent when the rows or the options are refused.
SReplayResult ReplayHand(IZtRobotMovementHandDevice* hand,
                         const ZtRobotRecordingUtils::SZtRobotHandRecording& recording, int handIndex,
                         const SReplayOptions& options);

} // namespace ZtRobotRecorder
