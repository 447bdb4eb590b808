// The simulated hand and limbs moving as a robot does, recorded and replayed through the
// SDK's exports: hand sampling at a rate, joint reports without loss, a replay that brings
// the hand through the recorded positions at their times.

#include "MovementTestHost.h"

#include <ZtRobotRecorder/HandRecorder.h>
#include <ZtRobotRecorder/HandReplay.h>
#include <ZtRobotRecording/HandRecording.h>

#include <ZtRobotProtocol/ZtRobotCommands.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <list>
#include <mutex>
#include <thread>

using namespace ZtMovementTest;
using namespace ZtRobotRecorder;
using ZtRobotSim::SimDeviceModel;

namespace {

typedef std::chrono::steady_clock Clock;
constexpr int kJoints = ZtRobotHandUtils::kJointCount;
// Generous: the machine is shared and the sanitizer builds run slower.
constexpr double kWaitMs = 5000;

SZtRobotHandPose Pose(std::initializer_list<double> degrees, uint16 delayMs)
{
    SZtRobotHandPose pose{};
    int j = 0;
    for (double d : degrees)
        pose.value[j++] = uint16(std::lround(d * 10));
    pose.delay = delayMs;
    return pose;
}

std::vector<double> Angles(IZtRobotMovementHandDevice* hand)
{
    uint16 values[kJoints] = {};
    EXPECT_EQ(hand->GetFingerPosition(values), 0);
    return std::vector<double>(values, values + kJoints);
}

// Polls until the hand's read angles (tenths) equal want, or the wait ends.
bool ReachesWithin(IZtRobotMovementHandDevice* hand, const std::vector<double>& want, double ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(ms));
    while (Clock::now() < end) {
        if (Angles(hand) == want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class RecorderTest : public MovementHost
{
  protected:
    void SetUp() override
    {
        MovementHost::SetUp();
        model->SetFingerSpeed(SimDeviceModel::kDefaultFingerSpeed);
        StartLibrary();
    }
    std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> Right()
    {
        std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> hands;
        hands.push_back(rightHand.Share());
        return hands;
    }
};

// --- The simulated robot moves ---------------------------------------------------------

// A commanded position is approached at the finger speed and reached; the report says
// where the fingers are on the way, not where they were sent.
TEST_F(RecorderTest, SimulatedHandMovesAtItsSpeedAndReportsWhereItIs)
{
    const uint16 target[kJoints] = {900, 0, 450, 0, 0, 0, 0}; // 90 degrees: half a second at 180/s
    const Clock::time_point sent = Clock::now();
    ASSERT_EQ(rightHand->SetFingerPosition(target, true), 0);
    const std::vector<double> early = Angles(rightHand.Get());
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (elapsedMs < 400) { // a slow machine may already be there; the rest still holds
        EXPECT_LT(early[0], 900);
        EXPECT_LE(early[0], 10.0 * 180.0 * (elapsedMs + 20) / 1000.0);
    }
    EXPECT_TRUE(ReachesWithin(rightHand.Get(), {900, 0, 450, 0, 0, 0, 0}, kWaitMs));
    // The left hand was not asked to move.
    EXPECT_EQ(Angles(leftHand.Get()), std::vector<double>(kJoints, 0.0));

    // Without a speed the old store comes back: the position written is read back at once.
    model->SetFingerSpeed(0);
    const uint16 jump[kJoints] = {100, 200, 300, 400, 500, 600, 700};
    ASSERT_EQ(rightHand->SetFingerPosition(jump, true), 0);
    EXPECT_EQ(Angles(rightHand.Get()), std::vector<double>({100, 200, 300, 400, 500, 600, 700}));
}

// The hand's play command goes through the stored preset pose by pose, each held for its
// delay; a hand without a preset has nothing to play.
TEST_F(RecorderTest, SimulatedHandPlaysItsPresetPoseByPose)
{
    EXPECT_EQ(rightHand->Command2004(), 0);
    EXPECT_FALSE(model->HandPresetPlaying(1));
    model->SetFingerSpeed(1800); // fast, so each pose is reached well within its delay
    const std::list<SZtRobotHandPose> preset = {Pose({10, 0, 0, 0, 0, 0, 0}, 300),
                                                Pose({50, 20, 0, 0, 0, 0, 0}, 300),
                                                Pose({0, 0, 90, 0, 0, 0, 0}, 300)};
    ASSERT_EQ(rightHand->SendPresetData(preset), 0);
    ASSERT_EQ(rightHand->Command2004(), 0);
    EXPECT_TRUE(model->HandPresetPlaying(1));
    EXPECT_TRUE(ReachesWithin(rightHand.Get(), {100, 0, 0, 0, 0, 0, 0}, kWaitMs));
    EXPECT_TRUE(ReachesWithin(rightHand.Get(), {500, 200, 0, 0, 0, 0, 0}, kWaitMs));
    EXPECT_TRUE(ReachesWithin(rightHand.Get(), {0, 0, 900, 0, 0, 0, 0}, kWaitMs));
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(kWaitMs));
    while (model->HandPresetPlaying(1) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(model->HandPresetPlaying(1));

    // Without a speed each pose is there at once, as the store used to be.
    model->SetFingerSpeed(0);
    ASSERT_EQ(rightHand->Command2004(), 0);
    EXPECT_TRUE(ReachesWithin(rightHand.Get(), {0, 0, 900, 0, 0, 0, 0}, kWaitMs));
}

// PVT points streamed to a limb move its joints in straight lines to each point at its
// time; the joint report carries the positions (tenths of a degree).
TEST_F(RecorderTest, SimulatedJointsFollowTheirPvtPoints)
{
    CZtRobotRef<IZtRobotMovementLimbs> arm;
    ASSERT_TRUE(factory->GetLimbs(2, arm.Put()));
    std::vector<uint8> points;
    for (const std::vector<uint8>& point :
         {SimDeviceModel::PvtPoint(3, 30.0, 200), SimDeviceModel::PvtPoint(3, 60.0, 400),
          SimDeviceModel::PvtPoint(1, 15.0, 100)})
        points.insert(points.end(), point.begin(), point.end());
    ASSERT_EQ(arm->SendPvtPoints(7, points.data(), 3), 0);
    ASSERT_EQ(arm->EndPvt(), 0);
    EXPECT_TRUE(model->JointFollowsPvt(2, 3));
    EXPECT_FALSE(model->JointFollowsPvt(2, 4));
    const double early = model->JointAngle(2, 3);
    EXPECT_GE(early, 0.0);
    EXPECT_LE(early, 60.0);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(kWaitMs));
    while (model->JointAngle(2, 3) < 60.0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_DOUBLE_EQ(model->JointAngle(2, 3), 60.0);
    EXPECT_DOUBLE_EQ(model->JointAngle(2, 1), 15.0);

    // Arm 2's slice in the seven-joint layout starts at record 7.
    const ZtRobotSim::SSimFrame report = model->JointReport(true);
    const uint32 record = 4 + 12 * (7 + 2);
    ASSERT_GE(report.Payload.size(), record + 10);
    EXPECT_EQ(report.Payload[record + 8] | (report.Payload[record + 9] << 8), 600);
}

// --- Recording --------------------------------------------------------------------------

// Rows at the rate, times from 0 rising by about a period, the hand's positions as they
// change; a refused read is counted, not recorded.
TEST_F(RecorderTest, HandSamplerTakesRowsAtItsRateAndCountsWhatItMissed)
{
    std::mutex rowsMutex;
    std::vector<SHandSample> rows;
    CZtHandSampler sampler(Right(), 50.0, 50, [&](const SHandSample& sample) {
        std::lock_guard<std::mutex> lock(rowsMutex);
        rows.push_back(sample);
    });
    const uint16 target[kJoints] = {900, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(rightHand->SetFingerPosition(target, true), 0);
    sampler.Start();
    ASSERT_TRUE(sampler.WaitFinished(10000));
    sampler.Stop();
    std::lock_guard<std::mutex> lock(rowsMutex);
    EXPECT_EQ(rows.size() + sampler.Missed(), 50u);
    EXPECT_EQ(rows.size(), sampler.Samples());
    ASSERT_FALSE(rows.empty());
    EXPECT_DOUBLE_EQ(rows[0].timeMs, 0.0);
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].timeMs, rows[i - 1].timeMs);
        // Row i was taken at its tick or a later one (ticks a stall made it miss), never
        // before the tick was due (give or take the clock's millisecond on Windows): how
        // close to it is measured by bench/replay_bench.
        EXPECT_GE(rows[i].timeMs, 20.0 * double(i) - 1.0) << "row " << i;
        EXPECT_GE(rows[i].degrees[0], rows[i - 1].degrees[0]); // rising toward 90
        ASSERT_EQ(rows[i].degrees.size(), size_t(kJoints));
    }
    EXPECT_DOUBLE_EQ(rows.back().degrees[0], 90.0);

    model->SetDeviceResult(1, 8, ZtRobotCommands::Hand::kFingerPosition, 77);
    CZtHandSampler refused(Right(), 100.0, 5,
                           [&](const SHandSample&) { ADD_FAILURE() << "no row expected"; });
    refused.Start();
    ASSERT_TRUE(refused.WaitFinished(10000));
    refused.Stop();
    EXPECT_EQ(refused.Samples(), 0u);
    EXPECT_EQ(refused.Missed(), 5u);
    EXPECT_EQ(refused.LastError(), 77);
}

// Every report reaches the recorder: one row per report with every limb's joints, in time
// order, and the count matches what the simulator sent.
TEST_F(RecorderTest, JointReportRecorderKeepsEveryReport)
{
    std::vector<double> values;
    size_t rows = 0;
    CZtJointReportRecorder recorder(factory.Get(), [&](const std::vector<double>& batch, size_t count) {
        values.insert(values.end(), batch.begin(), batch.end()); // the recorder's thread only
        rows += count;
    });
    ASSERT_TRUE(recorder.Start());
    const std::vector<std::string>& columns = recorder.Columns();
    ASSERT_EQ(columns.size(), 1u + 7 + 7 + 2 + 3 + 4 + 4);
    EXPECT_EQ(columns[0], "time_ms");
    EXPECT_EQ(columns[1], "arm1_joint1_deg");
    EXPECT_EQ(columns[8], "arm2_joint1_deg");
    EXPECT_EQ(columns.back(), "leg6_joint4_deg");
    std::vector<ZtRobotSim::SSimJointState> states(model->ReportRecordCount());
    for (size_t r = 0; r < states.size(); ++r)
        states[r].Value = uint16(100 + r);
    simulator.StartReports(SimDeviceModel::JointStateReport(states), 500);
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(kWaitMs));
    while (simulator.ReportsSent() < 100 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    simulator.StopReports();
    const uint64 sent = simulator.ReportsSent();
    end = Clock::now() + std::chrono::milliseconds(long(kWaitMs));
    while (recorder.Reports() < sent && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    recorder.Stop();
    EXPECT_GE(sent, 100u);
    EXPECT_EQ(recorder.Reports(), sent);
    EXPECT_EQ(recorder.Dropped(), 0u);
    ASSERT_EQ(rows, size_t(sent));
    const size_t width = columns.size();
    ASSERT_EQ(values.size(), rows * width);
    for (size_t i = 1; i < rows; ++i)
        ASSERT_GT(values[i * width], values[(i - 1) * width]) << i;
    // The last report: arm 2 is records 7..13 (10.7 .. 11.3 degrees), leg 6 records 35..38.
    const double* last = values.data() + (rows - 1) * width;
    EXPECT_DOUBLE_EQ(last[8], 10.7);
    EXPECT_DOUBLE_EQ(last[14], 11.3);
    EXPECT_DOUBLE_EQ(last[width - 1], 13.8);
}

// A queue too small for the burst drops reports and says how many; none vanish silently.
TEST_F(RecorderTest, JointReportRecorderCountsWhatItDrops)
{
    std::atomic<uint64> received{0};
    std::atomic<bool> release{false};
    CZtJointReportRecorder recorder(
        factory.Get(),
        [&](const std::vector<double>&, size_t rows) {
            received.fetch_add(rows);
            while (!release.load()) // a sink that stalls: the queue fills up
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        8);
    ASSERT_TRUE(recorder.Start());
    simulator.StartReports(
        SimDeviceModel::JointStateReport(std::vector<ZtRobotSim::SSimJointState>(model->ReportRecordCount())),
        500);
    // The stalled sink holds one batch; the queue behind it fills and drops.
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(kWaitMs));
    while (recorder.Dropped() == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    simulator.StopReports();
    const uint64 sent = simulator.ReportsSent();
    end = Clock::now() + std::chrono::milliseconds(long(kWaitMs));
    while (recorder.Reports() < sent && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    release.store(true);
    recorder.Stop();
    EXPECT_EQ(recorder.Reports(), sent);
    EXPECT_GT(recorder.Dropped(), 0u);
    EXPECT_EQ(received.load() + recorder.Dropped(), sent);
}

// --- Replay -----------------------------------------------------------------------------

ZtRobotRecordingUtils::SZtRobotHandRecording RightHandRecording(std::vector<SHandSample> rows)
{
    ZtRobotRecordingUtils::SZtRobotHandRecording recording;
    recording.hands = {ZtRobotHandUtils::kRightHandId};
    recording.rows = std::move(rows);
    return recording;
}

// The positions the simulator received in the finger position commands since the last
// clear, in order, in tenths of a degree.
std::vector<std::vector<int>> ReceivedPositions(ZtRobotSim::ControllerSimulator& simulator, uint8 handId)
{
    std::vector<std::vector<int>> positions;
    for (const ZtRobotSim::SSimFrame& frame : simulator.ReceivedFrames()) {
        if (frame.Opera != 1 || frame.eCmd != ZT_CMD_SET || frame.GroupId != handId ||
            frame.SubCmd != ZtRobotCommands::Hand::kFingerPosition)
            continue;
        EXPECT_EQ(frame.Payload.size(), size_t(4 + 2 * kJoints));
        std::vector<int> tenths;
        for (int j = 0; j < kJoints && 5 + 2 * j < int(frame.Payload.size()); ++j)
            tenths.push_back(frame.Payload[size_t(4 + 2 * j)] | (frame.Payload[size_t(5 + 2 * j)] << 8));
        positions.push_back(tenths);
    }
    return positions;
}

std::vector<int> Tenths(const std::vector<double>& degrees)
{
    std::vector<int> tenths;
    for (double d : degrees)
        tenths.push_back(int(std::lround(d * 10)));
    return tenths;
}

// What a replay sent, checked against the recording: after the soft start's steps (each
// joint on its way from `from` to the first row) every row reached the hand once, in order,
// with its positions to the tenth of a degree; each row was planned at the soft start's end
// plus its recorded offset from the first row divided by the speed (an absolute schedule),
// and none went before its planned time.
void ExpectReplayed(const std::vector<std::vector<int>>& received, const std::vector<SReplaySend>& sends,
                    const std::vector<SHandSample>& rows, const std::vector<int>& from,
                    const SReplayResult& result, double speed)
{
    size_t softSteps = 0;
    while (softSteps < sends.size() && sends[softSteps].Row < 0)
        ++softSteps;
    ASSERT_EQ(sends.size(), softSteps + rows.size());
    ASSERT_EQ(received.size(), sends.size()) << "every step sent reached the simulator once";
    for (size_t s = 0; s < softSteps; ++s) {
        ASSERT_EQ(received[s].size(), size_t(kJoints));
        for (int j = 0; j < kJoints; ++j) {
            const int first = int(std::lround(rows[0].degrees[size_t(j)] * 10));
            EXPECT_GE(received[s][size_t(j)], std::min(from[size_t(j)], first)) << "soft start step " << s;
            EXPECT_LE(received[s][size_t(j)], std::max(from[size_t(j)], first)) << "soft start step " << s;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const SReplaySend& send = sends[softSteps + i];
        EXPECT_EQ(send.Row, long(i)) << "send " << softSteps + i;
        EXPECT_EQ(received[softSteps + i], Tenths(rows[i].degrees)) << "row " << i;
        const double planned = result.SoftStartMs + (rows[i].timeMs - rows[0].timeMs) / speed;
        EXPECT_NEAR(send.PlannedMs, planned, 1e-6) << "row " << i;
        EXPECT_GE(send.SentMs, send.PlannedMs) << "row " << i << " went early";
    }
}

// A motion demonstrated on the simulated hand and recorded, replayed after a soft start on
// the same hand: the hand receives every recorded row in order, to the tenth of a degree,
// on the recorded schedule; a row held up (here by the replaying thread itself) delays
// none after it: the rows after it keep their planned times. How late rows go on a busy
// machine is measured by bench/replay_bench.
TEST_F(RecorderTest, ReplayReproducesARecordedMotion)
{
    // The demonstration: each finger follows a slow wave of its own from 0, its targets sent
    // 50 times a second while the sampler records where the hand is.
    const uint16 zero[kJoints] = {};
    ASSERT_EQ(rightHand->SetFingerPosition(zero, true), 0);
    ASSERT_TRUE(ReachesWithin(rightHand.Get(), std::vector<double>(kJoints, 0.0), kWaitMs));
    std::atomic<bool> demonstrating{true};
    std::thread demonstrator([&] {
        const Clock::time_point start = Clock::now();
        while (demonstrating.load()) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            uint16 target[kJoints];
            for (int j = 0; j < kJoints; ++j) {
                const double radiansPerSecond = 6.283185307179586 * (0.15 + 0.02 * j);
                target[j] = uint16(std::lround(10 * 30 * (1 - std::cos(radiansPerSecond * seconds))));
            }
            rightHand->SetFingerPosition(target, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the demonstrator's pace
        }
    });
    std::mutex samplesMutex;
    std::vector<SHandSample> recorded;
    CZtHandSampler sampler(Right(), 50.0, 80, [&](const SHandSample& sample) {
        std::lock_guard<std::mutex> lock(samplesMutex);
        recorded.push_back(sample);
    });
    sampler.Start();
    const bool finished = sampler.WaitFinished(20000);
    sampler.Stop();
    demonstrating.store(false);
    demonstrator.join();
    ASSERT_TRUE(finished);
    const ZtRobotRecordingUtils::SZtRobotHandRecording recording = RightHandRecording(recorded);
    const std::vector<SHandSample>& rows = recording.rows;
    ASSERT_GE(rows.size(), 10u);
    // A recording that moves: a replay that sent one row for another shows.
    ASSERT_NE(Tenths(rows.front().degrees), Tenths(rows.back().degrees));

    // Start somewhere else, so the soft start has a way to go.
    const std::vector<int> away(kJoints, 600);
    const uint16 awayValues[kJoints] = {600, 600, 600, 600, 600, 600, 600};
    ASSERT_EQ(rightHand->SetFingerPosition(awayValues, true), 0);
    ASSERT_TRUE(ReachesWithin(rightHand.Get(), std::vector<double>(kJoints, 600.0), kWaitMs));

    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        ASSERT_EQ(rightHand->SetFingerPosition(awayValues, true), 0);
        ASSERT_TRUE(ReachesWithin(rightHand.Get(), std::vector<double>(kJoints, 600.0), kWaitMs));
        simulator.ClearReceivedFrames();
        std::vector<SReplaySend> sends;
        SReplayOptions options;
        options.Speed = speed;
        // The replaying thread is held up at one row for longer than the rest of the motion.
        const size_t heldRow = rows.size() / 3;
        const double heldMs = (rows.back().timeMs - rows[heldRow].timeMs) / speed + 100.0;
        options.StepSent = [&](const SReplaySend& send) {
            sends.push_back(send);
            if (send.Row == long(heldRow))
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(heldMs));
        };
        const SReplayResult result = ReplayHand(rightHand.Get(), recording, 0, options);
        ASSERT_EQ(result.Outcome, SReplayResult::eDone) << result.Message << " " << result.Code;
        EXPECT_EQ(result.Row, rows.size());
        EXPECT_GT(result.SoftStartMs, 0.0);
        ExpectReplayed(ReceivedPositions(simulator, rightHand->GetGroupId()), sends, rows, away, result,
                       speed);
        // The hand ends where the recording does.
        const std::vector<int> last = Tenths(rows.back().degrees);
        EXPECT_TRUE(ReachesWithin(rightHand.Get(), std::vector<double>(last.begin(), last.end()), kWaitMs));
    }
}

// A row the hand refuses ends the replay there, with its number and the hand's code; a
// stop request ends it before the next row.
TEST_F(RecorderTest, ReplayStopsAtARefusedRowOrWhenAskedTo)
{
    std::vector<SHandSample> rows(20);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {double(i) * 10.0, std::vector<double>(kJoints, 0.0)};
    const ZtRobotRecordingUtils::SZtRobotHandRecording recording = RightHandRecording(rows);
    std::atomic<bool> stop{false};
    SReplayOptions options;
    options.StopRequested = &stop;
    options.RowSent = [&](size_t row) {
        if (row == 4)
            model->SetDeviceResult(1, 8, ZtRobotCommands::Hand::kFingerPosition, 55);
    };
    SReplayResult result = ReplayHand(rightHand.Get(), recording, 0, options);
    EXPECT_EQ(result.Outcome, SReplayResult::eRefused);
    EXPECT_EQ(result.Row, 5u);
    EXPECT_EQ(result.Code, 55);
    EXPECT_FALSE(result.InSoftStart);
    model->SetDeviceResult(1, 8, ZtRobotCommands::Hand::kFingerPosition, 0);

    options.RowSent = [&](size_t row) { stop.store(row == 7); };
    result = ReplayHand(rightHand.Get(), recording, 0, options);
    EXPECT_EQ(result.Outcome, SReplayResult::eStopped);
    EXPECT_EQ(result.Row, 8u);
}

// What cannot be replayed is refused before anything goes to the hand, naming the row.
TEST_F(RecorderTest, ReplayRefusesRowsItCannotPlay)
{
    std::vector<SHandSample> good(3);
    for (size_t i = 0; i < good.size(); ++i)
        good[i] = {double(i) * 20.0, std::vector<double>(kJoints, 10.0)};
    struct Case
    {
        const char* name;
        std::vector<SHandSample> rows;
        double speed;
        int hand;
        size_t row;
    };
    std::vector<SHandSample> backwards = good;
    backwards[2].timeMs = 5.0;
    std::vector<SHandSample> tooFar = good;
    tooFar[1].degrees[6] = 180.5;
    std::vector<SHandSample> negative = good;
    negative[2].degrees[0] = -1.0;
    std::vector<SHandSample> narrow = good;
    narrow[1].degrees.pop_back();
    const Case cases[] = {{"no rows", {}, 1.0, 0, 0},        {"time going back", backwards, 1.0, 0, 2},
                          {"above 180", tooFar, 1.0, 0, 1},  {"below 0", negative, 1.0, 0, 2},
                          {"six angles", narrow, 1.0, 0, 1}, {"too slow", good, 0.4, 0, 0},
                          {"too fast", good, 2.5, 0, 0},     {"no such hand", good, 1.0, 1, 0}};
    for (const Case& c : cases) {
        simulator.ClearReceivedFrames();
        SReplayOptions options;
        options.Speed = c.speed;
        const SReplayResult result = ReplayHand(rightHand.Get(), RightHandRecording(c.rows), c.hand, options);
        EXPECT_EQ(result.Outcome, SReplayResult::eInvalid) << c.name;
        EXPECT_EQ(result.Row, c.row) << c.name;
        EXPECT_FALSE(result.Message.empty()) << c.name;
        for (const ZtRobotSim::SSimFrame& request : Requests())
            EXPECT_NE(request.eCmd, ZT_CMD_SET) << c.name; // nothing sent to move the hand
    }
}

} // namespace
