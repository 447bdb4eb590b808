#pragma once

// Replaying a recorded hand motion: a soft start from where the hand is to the first row,
// then every row at its recorded time (scaled by a speed factor), each sent as a position
// command the hand must accept. For the command-line program and the Python module.

#include <ZtRobotMovement/ZtRobotMovement.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ZtRobotRecorder {

// One row to replay: its time in ms (from any origin, rising) and the seven angles in
// degrees in record order.
struct SReplayRow
{
    double TimeMs = 0.0;
    double Degrees[ZtRobotHandUtils::kJointCount] = {};
};

struct SReplayOptions
{
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 2.0;
    // Degrees per second the soft start moves the fastest joint at.
    static constexpr double kDefaultSoftStartSpeed = 60.0;
    // How often the soft start sends an intermediate position.
    static constexpr double kSoftStartStepMs = 20.0;

    double Speed = 1.0;
    double SoftStartSpeed = kDefaultSoftStartSpeed;
    // Set from any thread (a signal handler, another thread) to stop at once.
    const std::atomic<bool>* StopRequested = nullptr;
    // Called on the replaying thread after each row was accepted (its 0-based index).
    std::function<void(size_t row)> RowSent;
};

struct SReplayResult
{
    enum EOutcome
    {
        eDone,
        eRefused, // the hand refused Row (Code) or its position could not be read (Row 0, soft start)
        eStopped, // stopped before Row was sent
        eInvalid, // the rows cannot be replayed (Message says why, Row which)
    } Outcome = eDone;
    int Code = 0;
    size_t Row = 0;
    bool InSoftStart = false;
    double SoftStartMs = 0.0;
    std::string Message;
};

// Checks rows before anything is sent: at least one, times rising, speed within range,
// angles within 0..180 degrees. eDone when they can be replayed.
SReplayResult CheckReplay(const std::vector<SReplayRow>& rows, const SReplayOptions& options);

// How long the soft start from one pose to another takes (ms).
double SoftStartMs(const double from[ZtRobotHandUtils::kJointCount],
                   const double to[ZtRobotHandUtils::kJointCount], double degreesPerSecond);

// Replays rows on the calling thread, which it holds for the length of the motion.
SReplayResult ReplayHand(IZtRobotMovementHandDevice* hand, const std::vector<SReplayRow>& rows,
                         const SReplayOptions& options);

} // namespace ZtRobotRecorder
