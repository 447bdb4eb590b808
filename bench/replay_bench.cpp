// Measures how well a replay keeps the recorded times, and a recording its rate: a recorded
// hand motion (rows at 50 Hz) replayed on the simulated hand (the simulator in this process,
// on loopback) with the library started from a Profile.ini of this run pointing at
// 127.0.0.1. Printed for each row are how late it went after its planned time (the
// replayer's own figures): the rows over 20 ms late (one row's period) against a tenth of
// the rows, and the drift (how much later the last tenth of the rows go than the first
// tenth) against 20 ms. The hand sampler then records the hand at 50 Hz for as many ticks:
// the ticks it missed (a stall of over five ticks) against 2 in 500, and, when none was
// missed, the same lateness figures for its rows against their ticks. Beside them the
// same figures of a bare peer written here: a loop that only sleeps to the same absolute
// schedule, the lateness the machine itself gives a sleeping thread. Once quiet, once with
// two CPU-busy processes beside it.
// Usage: replay_bench [--rows N]   (500 unless told: 10 s of motion)

#include "BenchHost.h"

#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementReady.h>
#include <ZtRobotRecorder/HandRecorder.h>
#include <ZtRobotRecorder/HandReplay.h>
#include <ZtRobotRecording/HandRecording.h>
#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr double kRowPeriodMs = 20.0;
constexpr double kLateMs = kRowPeriodMs;
constexpr double kLateRowsShare = 0.1;
constexpr double kDriftLimitMs = 20.0;
constexpr double kMissedShare = 2.0 / 500.0;
constexpr uint32 kReadyWaitMs = 20000;
constexpr int kJoints = ZtRobotHandUtils::kJointCount;

// Each finger on a slow wave of its own (at most about 50 degrees/s, as a hand moved by a
// person), one row per period.
ZtRobotRecordingUtils::SZtRobotHandRecording Motion(size_t rows)
{
    ZtRobotRecordingUtils::SZtRobotHandRecording recording;
    recording.hands = {ZtRobotHandUtils::kRightHandId};
    for (size_t i = 0; i < rows; ++i) {
        ZtRobotRecordingUtils::SZtRobotHandRecording::SRow row;
        row.timeMs = kRowPeriodMs * double(i);
        for (int j = 0; j < kJoints; ++j) {
            const double radians = 6.283185307179586 * (0.15 + 0.02 * j) * row.timeMs / 1000.0;
            row.degrees.push_back(std::round(300.0 * (1 - std::cos(radians))) / 10.0);
        }
        recording.rows.push_back(row);
    }
    return recording;
}

struct SLateness
{
    size_t rows = 0;
    size_t late = 0;
    double worstMs = 0.0;
    double medianMs = 0.0;
    double driftMs = 0.0;
};

SLateness Judge(std::vector<double> lateMs)
{
    SLateness figures;
    figures.rows = lateMs.size();
    if (lateMs.empty())
        return figures;
    const size_t tenth = std::max<size_t>(1, lateMs.size() / 10);
    double first = 0.0;
    double last = 0.0;
    for (size_t i = 0; i < tenth; ++i) {
        first += lateMs[i] / double(tenth);
        last += lateMs[lateMs.size() - 1 - i] / double(tenth);
    }
    figures.driftMs = last - first;
    for (double ms : lateMs)
        figures.late += ms > kLateMs ? 1 : 0;
    std::sort(lateMs.begin(), lateMs.end());
    figures.worstMs = lateMs.back();
    figures.medianMs = lateMs[lateMs.size() / 2];
    return figures;
}

// The bare peer: sleeps to each row's time from its start, as the replayer's schedule does,
// and sends nothing.
std::vector<double> BareSchedule(size_t rows)
{
    std::vector<double> lateMs;
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < rows; ++i) {
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(kRowPeriodMs * double(i)));
        std::this_thread::sleep_until(due);
        lateMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
    }
    return lateMs;
}

// The hand sampler's rows for as many ticks: how late each row was taken after its tick
// (only when no tick was missed: a row's tick is known then), and the ticks missed.
std::vector<double> SamplerLateness(IZtRobotMovementHandDevice* hand, size_t ticks, uint64_t* missed)
{
    std::mutex timesMutex;
    std::vector<double> times;
    std::vector<CZtRobotRef<IZtRobotMovementHandDevice>> hands;
    hands.push_back(CZtRobotRef<IZtRobotMovementHandDevice>::Retain(hand));
    ZtRobotRecorder::CZtHandSampler sampler(std::move(hands), 1000.0 / kRowPeriodMs, ticks,
                                            [&](const ZtRobotRecorder::SHandSample& sample) {
                                                std::lock_guard<std::mutex> lock(timesMutex);
                                                times.push_back(sample.timeMs);
                                            });
    sampler.Start();
    sampler.WaitFinished(uint32_t(ticks * kRowPeriodMs * 10 + kReadyWaitMs));
    sampler.Stop();
    *missed = sampler.Missed();
    std::vector<double> lateMs;
    std::lock_guard<std::mutex> lock(timesMutex);
    if (*missed == 0) {
        for (size_t i = 0; i < times.size(); ++i)
            lateMs.push_back(times[i] - kRowPeriodMs * double(i));
    }
    return lateMs;
}

// Two processes that only burn CPU, for the loaded round; stopped by the destructor.
class BusyLoops
{
  public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                for (volatile unsigned long spin = 0;; spin = spin + 1) {
                }
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyLoops()
    {
        for (pid_t child : m_children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

  private:
    std::vector<pid_t> m_children;
};

void Print(const char* what, const SLateness& figures)
{
    std::printf("  %-28s late rows %4zu of %zu (limit %zu), median %.2f ms, worst %.1f ms, drift %+.2f ms "
                "(limit %.0f)\n",
                what, figures.late, figures.rows, size_t(double(figures.rows) * kLateRowsShare),
                figures.medianMs, figures.worstMs, figures.driftMs, kDriftLimitMs);
}

bool Within(const SLateness& figures)
{
    return double(figures.late) <= double(figures.rows) * kLateRowsShare && figures.driftMs <= kDriftLimitMs;
}

} // namespace

int main(int argc, char** argv)
{
    size_t rowCount = 500;
    if (argc == 3 && std::string(argv[1]) == "--rows")
        rowCount = size_t(std::max(10, std::atoi(argv[2])));

    char pattern[] = "/tmp/ztrobot-replay-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "replay_bench: cannot make a folder in /tmp\n");
        return 1;
    }
    const std::string folder = pattern;
    ZtRobotSim::ControllerSimulator simulator;
    ZtRobotSim::SimDeviceModel robot(simulator);
    robot.SetFingerSpeed(ZtRobotSim::SimDeviceModel::kDefaultFingerSpeed);
    simulator.SetFrameLogLimit(0);
    if (!simulator.Start(0)) {
        std::fprintf(stderr, "replay_bench: the simulator cannot listen on 127.0.0.1\n");
        return 1;
    }
    const std::string profile = folder + "/Profile.ini";
    std::ofstream(profile, std::ios::trunc) << "[NetWork]\nServer=127.0.0.1\nPort=" << simulator.Port()
                                            << "\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n";

    ZtRobotMovementInitWithProfile(profile.c_str());
    CZtRobotMovementReadyWaiter waiter;
    CZtRobotRef<IZtRobotMovementFactory> factory;
    CZtRobotRef<IZtRobotMovementHandDevice> hand;
    const bool ready = ZtCreateRobotRegisterSysCB(&waiter) && waiter.Wait(kReadyWaitMs) &&
                       ZtCreateRobotMovementFactory(factory.Put()) &&
                       factory->GetHandDevice(ZtRobotHandUtils::kRightHandId, hand.Put());
    bool within = ready;
    if (!ready)
        std::fprintf(stderr, "replay_bench: the library did not become ready against the simulator\n");

    const ZtRobotRecordingUtils::SZtRobotHandRecording recording = Motion(rowCount);
    for (int busy = 0; ready && busy <= 2; busy += 2) {
        BusyLoops loops(busy);
        const SLateness bare = Judge(BareSchedule(rowCount));
        std::vector<double> lateMs;
        ZtRobotRecorder::SReplayOptions options;
        options.StepSent = [&](const ZtRobotRecorder::SReplaySend& send) {
            if (send.Row >= 0)
                lateMs.push_back(send.SentMs - send.PlannedMs);
        };
        const ZtRobotRecorder::SReplayResult result =
            ZtRobotRecorder::ReplayHand(hand.Get(), recording, 0, options);
        const SLateness replay = Judge(lateMs);
        std::printf("replay_bench: %zu rows at %.0f Hz, %s (load average %.2f)\n", rowCount,
                    1000.0 / kRowPeriodMs, busy == 0 ? "quiet" : "two CPU-busy processes beside it",
                    LoadAverage());
        if (result.Outcome != ZtRobotRecorder::SReplayResult::eDone) {
            std::printf("  the replay ended early at row %zu (code %d): %s\n", result.Row, result.Code,
                        result.Message.c_str());
            within = false;
            continue;
        }
        Print("replay (row sent vs plan)", replay);
        Print("bare peer (sleep to plan)", bare);
        uint64_t missed = 0;
        const SLateness sampled = Judge(SamplerLateness(hand.Get(), rowCount, &missed));
        const bool fewMissed = double(missed) <= double(rowCount) * kMissedShare;
        std::printf("  %-28s ticks missed %4llu of %zu (limit %.0f)\n", "sampler (row taken vs tick)",
                    (unsigned long long)missed, rowCount, double(rowCount) * kMissedShare);
        if (missed == 0)
            Print("sampler (row taken vs tick)", sampled);
        const bool ok = Within(replay) && fewMissed && (missed > 0 || Within(sampled));
        std::printf("  verdict: %s\n", ok ? "within the limits" : "OVER a limit");
        within = within && ok;
    }

    hand.Reset();
    factory.Reset();
    ZtCreateRobotRegisterSysCB(nullptr);
    ZtRobotMovementUninit();
    simulator.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return within ? 0 : 1;
}
