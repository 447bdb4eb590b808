// The recording format: what a writer leaves (also when stopped mid-row), what a reader
// refuses and where, key poses from a demonstrated motion, the replay's soft start and timing.
#include <ZtRobotRecording/HandRecording.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ZtRobotRecordingUtils;
using ZtRobotTestSupport::CZtTempDir;

namespace {

// The right hand alone: time first, then its seven joints in the order the reader requires. Cases
// below reuse it whole or cut it; substr(28) starts just after "time_ms,right_thumb_bend_deg", and
// substr(7) just after "time_ms".
const std::string kRightHeader =
    "time_ms,right_thumb_bend_deg,right_index_deg,right_middle_deg,right_ring_deg,right_little_deg,"
    "right_thumb_side_deg,right_thumb_spread_deg\n";

std::string ReadAll(const std::string& path)
{
    // Binary mode returns the bytes as written, line ends included; u8path passes the UTF-8 test
    // name through to the file system.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SZtRobotHandRecording Parse(const std::string& text)
{
    SZtRobotHandRecording recording;
    SZtRobotRecordingError error;
    // EXPECT, not ASSERT: a refusal fails the test with the reader's message, yet the recording is
    // still returned.
    EXPECT_TRUE(ParseHandRecording(text, &recording, &error)) << error.ToString();
    return recording;
}

// One hand moving its index finger along a given curve, sampled every stepMs.
SZtRobotHandRecording Motion(int rows, double stepMs, double (*index)(double ms))
{
    SZtRobotHandRecording recording;
    recording.hands = {ZtRobotHandUtils::kRightHandId};
    for (int row = 0; row < rows; ++row) {
        SZtRobotHandRecording::SRow sample;
        // Row k is at k times stepMs, so 151 rows at 20 ms span 0 to 3000 ms.
        sample.timeMs = row * stepMs;
        // The other joints stay at 10 degrees, so only the index joint can make turns or need a
        // soft start.
        sample.degrees.assign(ZtRobotHandUtils::kJointCount, 10.0);
        sample.degrees[ZtRobotHandUtils::ZT_HAND_JOINT_INDEX] = index(sample.timeMs);
        recording.rows.push_back(sample);
    }
    return recording;
}

} // namespace

TEST(RecordingFormat, WrittenFileReadsBackWithCountsAndIgnoresLocale)
{
    // The window runs with the user's locale, where a decimal comma would split a field.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CZtTempDir dir;
    // The non-ASCII name checks that writing and reading both handle a UTF-8 path.
    const std::string path = dir.File("run-测试.csv");
    CZtRobotCsvWriter writer;
    std::string error;
    const std::vector<int> hands{ZtRobotHandUtils::kRightHandId, ZtRobotHandUtils::kLeftHandId};
    ASSERT_TRUE(writer.Open(path, HandColumns(hands), {"hands recorded at 50 Hz"}, &error)) << error;
    // 1 + 2×7 values: time, then seven angles per hand in the order the hands were given.
    std::vector<double> row(1 + 2 * ZtRobotHandUtils::kJointCount, 45.25);
    row[0] = 0;
    ASSERT_TRUE(writer.WriteRow(row.data(), row.size()));
    row[0] = 20.0114;
    row[1] = -0.01; // a reading just below 0 is written as 0.0, not "-0.0"
    ASSERT_TRUE(writer.WriteRow(row.data(), row.size()));
    // The short row is refused without writing anything, as the count of two rows below shows.
    EXPECT_FALSE(writer.WriteRow(row.data(), row.size() - 1)) << "a row must fill every column";
    writer.WriteComment("samples_missed=2\nreports_dropped=9");
    // Of the two reports_dropped counts, the reader ends with the later one, 3.
    writer.WriteComment("reports_dropped=3");
    ASSERT_TRUE(writer.Close());
    // setlocale returns null when the German locale is not installed; then there is nothing to
    // undo.
    if (previous)
        std::setlocale(LC_NUMERIC, "C");

    const std::string text = ReadAll(path);
    // The second row as written: time to three decimals (20.0114 becomes 20.011), the -0.01
    // reading as 0.0, and 45.25 as 45.2, all with points despite the locale.
    EXPECT_NE(text.find("\n20.011,0.0,45.2,"), std::string::npos) << text;
    SZtRobotHandRecording recording;
    SZtRobotRecordingError readError;
    ASSERT_TRUE(ReadHandRecording(path, &recording, &readError)) << readError.ToString();
    EXPECT_EQ(recording.hands, hands);
    ASSERT_EQ(recording.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(recording.rows[1].timeMs, 20.011);
    // Hands keep the order given to the writer, so the left hand has index 1.
    EXPECT_EQ(recording.HandIndex(ZtRobotHandUtils::kLeftHandId), 1);
    // The value read back is the rounded 45.2, not the 45.25 that was written.
    EXPECT_DOUBLE_EQ(recording.Angles(1, 1)[0], 45.2);
    EXPECT_FALSE(recording.truncatedTail);
    // A comment stays on one line: its newline did not make a second count.
    EXPECT_EQ(recording.samplesMissed, -1);
    EXPECT_EQ(recording.reportsDropped, 3);
}

TEST(RecordingFormat, FileCutInTheMiddleOfARowKeepsTheWholeRows)
{
    // The last row stops after four of its eight fields, with no line end. The reader keeps the
    // two whole rows and flags the tail instead of refusing the file.
    const std::string text = kRightHeader + "0.000,1,2,3,4,5,6,7\n20.000,1,2,3,4,5,6,7\n40.0,1,2,3";
    SZtRobotHandRecording recording = Parse(text);
    EXPECT_EQ(recording.rows.size(), 2u);
    EXPECT_TRUE(recording.truncatedTail);
    // Windows line ends and a byte-order mark from an editor read the same.
    std::string edited = "\xEF\xBB\xBF" + kRightHeader + "0,1,2,3,4,5,6,7\r\n";
    EXPECT_EQ(Parse(edited).rows.size(), 1u);
}

TEST(RecordingFormat, RefusedFilesNameTheLineAndTheFault)
{
    struct SCase
    {
        const char* what;
        std::string text;
        int line;
        const char* says;
    };
    // A valid row at time 0, for cases whose fault comes on a later line.
    const std::string row = "0,1,2,3,4,5,6,7\n";
    const SCase cases[] = {
        {"empty", "", 0, "no header"},
        {"comments only", "# nothing\n", 0, "no header"},
        {"time column missing", "right_thumb_bend_deg\n", 1, "time_ms"},
        {"time in seconds", "time_s,right_thumb_bend_deg\n", 1, "time_ms"},
        {"a hand short of columns", "time_ms,right_thumb_bend_deg,right_index_deg\n", 1, "7 columns"},
        {"wrong unit", "time_ms,right_thumb_bend_rad" + kRightHeader.substr(28), 1, "unit must be \"deg\""},
        {"joints out of order",
         "time_ms,right_index_deg,right_thumb_bend_deg,right_middle_deg,right_ring_deg,right_little_deg,"
         "right_thumb_side_deg,right_thumb_spread_deg\n",
         1, "expected \"right_thumb_bend_deg\""},
        {"unknown hand", "time_ms,middle_thumb_bend_deg,a,b,c,d,e,f\n", 1, "does not start with a hand"},
        {"a hand twice", kRightHeader.substr(0, kRightHeader.size() - 1) + kRightHeader.substr(7), 1,
         "appear twice"},
        {"missing field", kRightHeader + row + "20,1,2,3,4,5,6\n", 3, "has 7 fields"},
        {"time goes back", kRightHeader + "20,1,2,3,4,5,6,7\n" + row, 3, "does not come after"},
        {"time repeats", kRightHeader + row + row, 3, "does not come after"},
        {"negative time", kRightHeader + "-1,1,2,3,4,5,6,7\n", 2, "not a number of milliseconds"},
        {"angle too large", kRightHeader + "0,1,2,3,4,5,6,180.5\n", 2, "column 8"},
        {"not a number", kRightHeader + "# note\n0,1,x,3,4,5,6,7\n", 3, "column 3 \"x\""},
        {"not finite", kRightHeader + "0,1,nan,3,4,5,6,7\n", 2, "column 3"},
    };
    for (const SCase& item : cases) {
        SZtRobotHandRecording recording;
        recording.rows.resize(5); // nothing of a refused file may be left behind
        SZtRobotRecordingError error;
        EXPECT_FALSE(ParseHandRecording(item.text, &recording, &error)) << item.what;
        EXPECT_EQ(error.line, item.line) << item.what << ": " << error.ToString();
        // Only a key phrase is matched, so the wording around it can change.
        EXPECT_NE(error.message.find(item.says), std::string::npos) << item.what << ": " << error.ToString();
        EXPECT_EQ(recording.rows.size(), 5u) << item.what;
    }
}

TEST(RecordingFormat, MissingOrUnwritablePathsSayWhatToCheck)
{
    CZtTempDir dir;
    SZtRobotHandRecording recording;
    SZtRobotRecordingError error;
    // A missing file is refused with a message about the failed open.
    EXPECT_FALSE(ReadHandRecording(dir.File("absent.csv"), &recording, &error));
    EXPECT_NE(error.message.find("cannot open"), std::string::npos);
    CZtRobotCsvWriter writer;
    std::string message;
    // A file cannot be created in a folder that does not exist; the message points at the folder
    // and the writer stays closed.
    EXPECT_FALSE(writer.Open(dir.File("no-such-folder/run.csv"), HandColumns({1}), {}, &message));
    EXPECT_NE(message.find("folder exists"), std::string::npos) << message;
    EXPECT_FALSE(writer.IsOpen());
}

TEST(KeyPoses, KeepTheTurnsOfAMotionAndTheTimeBetweenThem)
{
    // Up from 10 to 90 degrees over 1 s, held for 1 s, back down over 1 s: four corners.
    SZtRobotHandRecording recording = Motion(151, 20, [](double ms) {
        // At 0.08 degrees per ms, the index goes from 10 to 90 by 1000 ms and back to 10 by 3000
        // ms. At 20 ms a row, the corners fall on rows 0, 50, 100 and 150.
        return ms < 1000 ? 10 + 0.08 * ms : ms < 2000 ? 90.0 : 90 - 0.08 * (ms - 2000);
    });
    std::vector<SZtRobotKeyPose> poses = ExtractKeyPoses(recording, 0);
    ASSERT_EQ(poses.size(), 4u);
    const std::size_t rows[] = {0, 50, 100, 150};
    // Each delay is the time to the next pose, 50 rows × 20 ms = 1000 ms; the last pose waits for
    // nothing.
    const int delays[] = {1000, 1000, 1000, 0};
    for (std::size_t i = 0; i < poses.size(); ++i) {
        EXPECT_EQ(poses[i].row, rows[i]);
        EXPECT_EQ(poses[i].delayMs, delays[i]);
    }
    EXPECT_DOUBLE_EQ(poses[1].degrees[ZtRobotHandUtils::ZT_HAND_JOINT_INDEX], 90.0);
}

TEST(KeyPoses, AtMostTheLimitAndWithinTheHandsDelayRange)
{
    // A fast wave has far more turns than a dataset may hold.
    SZtRobotHandRecording wave = Motion(2000, 5, [](double ms) { return 90 + 80 * std::sin(ms / 40.0); });
    std::vector<SZtRobotKeyPose> poses = ExtractKeyPoses(wave, 0, 40);
    EXPECT_EQ(poses.size(), 40u);
    // Even when thinned to the limit, the poses keep the first and last rows and stay in row
    // order.
    EXPECT_EQ(poses.front().row, 0u);
    EXPECT_EQ(poses.back().row, 1999u);
    for (std::size_t i = 1; i < poses.size(); ++i)
        EXPECT_LT(poses[i - 1].row, poses[i].row);

    // A two-minute pause is longer than a pose can be held.
    SZtRobotHandRecording slow = Motion(3, 120000, [](double ms) { return ms / 2000; });
    for (const SZtRobotKeyPose& pose : ExtractKeyPoses(slow, 0))
        EXPECT_LE(pose.delayMs, ZtRobotHandUtils::kMaxDelayMs);
    // A single row still gives one pose.
    EXPECT_EQ(ExtractKeyPoses(Motion(1, 20, [](double) { return 5.0; }), 0).size(), 1u);
    // The second argument is the hand's index, and index 3 does not exist in a one-hand recording.
    EXPECT_TRUE(ExtractKeyPoses(slow, 3).empty()) << "a hand that was not recorded";
}

TEST(Replay, SoftStartThenEveryRowAtItsTimeOverTheSpeed)
{
    // The index angle is 100, 110 and 120 at 0, 100 and 200 ms.
    SZtRobotHandRecording recording = Motion(3, 100, [](double ms) { return 100 + ms / 10; });
    SZtRobotJointAngles from{};
    from.fill(10.0); // index at 10, first row at 100: 90 degrees to go
    std::vector<SZtRobotReplayStep> steps;
    std::string error;
    // Speed factor 2.0 and a soft start of 90 degrees per second.
    ASSERT_TRUE(PlanReplay(recording, 0, from, 2.0, 90.0, &steps, &error)) << error;
    // 90 degrees at 90 degrees per second: 1 s of soft start in 20 ms steps, then the rows.
    ASSERT_EQ(steps.size(), 49u + 3u);
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_GT(steps[i].atMs, steps[i - 1].atMs);
    // At 90 degrees per second, a 20 ms step may move 1.8 degrees, and 1e-9 absorbs rounding. The
    // check runs through step 49, so the move from the last soft-start step into row 0 is held to
    // it too.
    for (std::size_t i = 1; i <= 49; ++i) {
        for (int joint = 0; joint < ZtRobotHandUtils::kJointCount; ++joint)
            EXPECT_LE(std::fabs(steps[i].degrees[joint] - steps[i - 1].degrees[joint]), 90.0 * 0.02 + 1e-9)
                << "step " << i << " moves a joint faster than the soft start allows";
    }
    // Steps 0 to 48 are the soft start and carry row -1.
    EXPECT_EQ(steps[48].row, -1);
    EXPECT_EQ(steps[49].row, 0);
    // 90 degrees at 90 degrees per second take 1000 ms; row 0 plays when the soft start ends.
    EXPECT_DOUBLE_EQ(steps[49].atMs, 1000);
    EXPECT_DOUBLE_EQ(steps[51].atMs, 1100); // 200 ms recorded, played twice as fast
    // Row 2's recorded angle, 100 + 200/10, is sent unchanged.
    EXPECT_DOUBLE_EQ(steps[51].degrees[ZtRobotHandUtils::ZT_HAND_JOINT_INDEX], 120);

    struct SCase
    {
        // 0.4 and 2.1 are refused while 2.0 above is accepted; hand 1 has no columns in this
        // one-hand recording.
        double speed;
        int hand;
        const char* says;
    } refused[] = {{0.4, 0, "speed factor"}, {2.1, 0, "speed factor"}, {1, 1, "no columns"}};
    for (const SCase& item : refused) {
        EXPECT_FALSE(PlanReplay(recording, item.hand, from, item.speed, 90, &steps, &error));
        EXPECT_NE(error.find(item.says), std::string::npos) << error;
    }
}
