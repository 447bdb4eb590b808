#pragma once

// Recordings of the hands' finger positions over time, kept as CSV: one format that the
// command-line program writes and replays, the Python module saves and reads, and the
// operator's window plots, plays and turns into a dataset. Plain C++ (no Qt), so it builds
// wherever the SDK does. Nothing here is thread-safe; each object is used by one thread.
//
// The file:
//   # any comment line starts with '#'
//   time_ms,right_thumb_bend_deg,right_index_deg,...,right_thumb_spread_deg[,left_...]
//   0.000,12.3,...            time since the first sample (monotonic), then the angles
//   20.011,12.5,...           of each recorded hand in the joints' record order
//   # samples_missed=0        written at the end: what could not be taken or was dropped
//   # reports_dropped=0
// Each row is written whole and flushed, so a recorder that is killed leaves every row up
// to the last complete line; a reader ignores an unterminated last line.

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovementHand.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IZtRobotFile;

namespace ZtRobotRecordingUtils {

/// The time column's name; its unit is milliseconds.
inline constexpr const char* kTimeColumn = "time_ms";
/// The unit every joint column ends with.
inline constexpr const char* kAngleUnit = "deg";
/// Trailing comment keys for what a recorder could not keep.
inline constexpr const char* kSamplesMissedKey = "samples_missed";
inline constexpr const char* kReportsDroppedKey = "reports_dropped";
/// A file larger than this is refused rather than read into memory (about 1.5 hours of
/// both hands at 1 kHz).
constexpr std::int64_t kMaxFileBytes = 512ll * 1024 * 1024;

using SZtRobotJointAngles = std::array<double, ZtRobotHandUtils::kJointCount>;

/// "right" or "left" for a hand id; "" for anything else.
const char* HandName(int handId);
/// The hand id of "right" or "left" (any case); 0 for anything else.
int HandIdFromName(std::string_view name);
/// A joint column's name: "<hand>_<joint>_deg", e.g. "right_thumb_bend_deg".
std::string JointColumnName(int handId, int joint);
/// The header's columns for the hands, in the order given.
std::vector<std::string> HandColumns(const std::vector<int>& handIds);

/// A whole recording in memory: the hands in column order and a row per sample.
struct SZtRobotHandRecording
{
    struct SRow
    {
        double timeMs = 0;
        /// kJointCount angles per hand, in the order of hands.
        std::vector<double> degrees;
    };
    std::vector<int> hands;
    std::vector<SRow> rows;
    /// From the trailing comments; -1 when the file did not say.
    std::int64_t samplesMissed = -1;
    std::int64_t reportsDropped = -1;
    /// Whether the file ended in the middle of a line (that part was not read).
    bool truncatedTail = false;

    /// Column group of a hand id; -1 when that hand was not recorded.
    int HandIndex(int handId) const;
    /// The angles of one hand at a row.
    SZtRobotJointAngles Angles(std::size_t row, int handIndex) const;
};

/// Why a file could not be read, and where.
struct SZtRobotRecordingError
{
    /// 1-based line of the file; 0 when the fault is not on a line (the file itself).
    int line = 0;
    std::string message;
    /// "line N: message" or the message alone.
    std::string ToString() const;
};

/// Reads and checks a recording: the header's columns and units, every row's field count
/// and numbers, times that start at 0 or later and only increase, angles within the
/// hand's range. Nothing of a refused file is returned.
/// @return false with the first fault in error.
bool ParseHandRecording(std::string_view text, SZtRobotHandRecording* recording,
                        SZtRobotRecordingError* error);
/// ParseHandRecording over a file (a UTF-8 path).
bool ReadHandRecording(const std::string& path, SZtRobotHandRecording* recording,
                       SZtRobotRecordingError* error);

/// Writes a CSV file a whole line at a time: the header on Open, then rows and comments,
/// each flushed to the system as it is written. Columns other than the hands' are allowed
/// (the limbs' reports use it too); the numbers' decimals are chosen per column.
class CZtRobotCsvWriter
{
  public:
    CZtRobotCsvWriter();
    ~CZtRobotCsvWriter();
    CZtRobotCsvWriter(const CZtRobotCsvWriter&) = delete;
    CZtRobotCsvWriter& operator=(const CZtRobotCsvWriter&) = delete;

    /// Creates (or empties) the file and writes the comment lines then the header.
    /// @param decimals digits after the point per column (3 for times, 1 for angles);
    ///        empty means 3 for the first column and 1 for the rest.
    /// @return false with the reason in error.
    bool Open(const std::string& path, const std::vector<std::string>& columns,
              const std::vector<std::string>& comments, std::string* error,
              const std::vector<int>& decimals = {});
    /// Writes one row; values.size() must be the number of columns.
    bool WriteRow(const double* values, std::size_t count);
    /// Writes "# text".
    bool WriteComment(std::string_view text);
    /// Closes the file; false when a write failed on the way.
    bool Close();
    bool IsOpen() const;
    std::size_t ColumnCount() const { return m_decimals.size(); }

  private:
    bool WriteLine(const std::string& line);

    CZtRobotRef<IZtRobotFile> m_file;
    std::vector<int> m_decimals;
    std::string m_line;
    bool m_failed = false;
};

/// Formats a number with a fixed count of decimals, whatever the program's locale.
std::string FormatNumber(double value, int decimals);

/// A pose a dataset can hold: the angles and how long the pose is held (the time to the
/// next key pose, within the hand's delay range).
struct SZtRobotKeyPose
{
    SZtRobotJointAngles degrees{};
    int delayMs = 0;
    /// The recording's row it was taken from.
    std::size_t row = 0;
};

/// The poses of one hand where its motion changes most: the first and the last row, then
/// again and again the row farthest (largest joint error) from the straight motion between
/// the key poses around it, until maxPoses are chosen or no row is farther than
/// toleranceDeg. Each pose's delay is the time to the next (the last's is 0), clamped to
/// the hand's delay range.
std::vector<SZtRobotKeyPose> ExtractKeyPoses(const SZtRobotHandRecording& recording, int handIndex,
                                             int maxPoses = 40, double toleranceDeg = 0.5);

/// How long a soft start takes to bring every joint from `from` to `to` when no joint moves
/// faster than maxDegPerSecond (which must be above 0).
double SoftStartMs(const SZtRobotJointAngles& from, const SZtRobotJointAngles& to, double maxDegPerSecond);

/// One position to send during a replay, at a time after the replay's start.
struct SZtRobotReplayStep
{
    double atMs = 0;
    SZtRobotJointAngles degrees{};
    /// The recording's row (0-based), or -1 for a step of the soft start.
    long row = -1;
};

/// The limits a replay's speed factor must lie in.
constexpr double kMinReplaySpeed = 0.5;
constexpr double kMaxReplaySpeed = 2.0;
/// The fastest a soft start may move a joint, in degrees per second: the hand's top joint
/// speed (a faster soft start would be no soft start). Its lowest is above 0.
constexpr double kMaxSoftStartSpeed = 1000.0;

/// Everything a replay of one hand sends, in order: steps every softStepMs that bring the
/// hand from `from` to the first row within SoftStartMs, then every row at its recorded
/// time divided by speed (the first row right after the soft start).
/// @return false (with a message) for a speed outside kMinReplaySpeed..kMaxReplaySpeed, a
///         soft start speed not above 0 or above kMaxSoftStartSpeed, a hand that was not
///         recorded or a recording without rows.
bool PlanReplay(const SZtRobotHandRecording& recording, int handIndex, const SZtRobotJointAngles& from,
                double speed, double maxDegPerSecond, std::vector<SZtRobotReplayStep>* steps,
                std::string* error, double softStepMs = 20);

} // namespace ZtRobotRecordingUtils
