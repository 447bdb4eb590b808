// Measures the command-line recorder on the limbs' joint reports: the simulator (in this
// process, on loopback) sends 1 kHz reports of every joint for a minute while
// `ZtRobotMovementCli record --limbs` writes them; printed are the reports sent and the rows
// written (no report may be lost), what the recorder counted as dropped, and the recorder's
// CPU over the minute next to its limit of 5 % of one core.
// The program runs from a folder of this run's own with a Profile.ini pointing at 127.0.0.1.
// Usage: recorder_bench [--seconds N]   (60 unless told; shorter runs for a quick look)

#include "BenchHost.h"
#include "ZtPlatformProcess.h"

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kReportHz = 1000;
constexpr double kCpuLimit = 0.05; // of one core
constexpr uint32 kReadyWaitMs = 20000;
constexpr uint32 kStopWaitMs = 20000;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60;
    if (argc == 3 && std::string(argv[1]) == "--seconds")
        seconds = std::max(1.0, std::atof(argv[2]));

    char pattern[] = "/tmp/ztrobot-recorder-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "recorder_bench: cannot make a folder in /tmp\n");
        return 1;
    }
    const std::string folder = pattern;
    const std::filesystem::path program(ZT_CLI_PATH);
    const std::string cli = folder + "/" + program.filename().string();
    std::filesystem::copy_file(program, cli);

    ZtRobotSim::ControllerSimulator simulator;
    ZtRobotSim::SimDeviceModel robot(simulator);
    simulator.SetFrameLogLimit(0);
    if (!simulator.Start(0)) {
        std::fprintf(stderr, "recorder_bench: the simulator cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::ofstream(folder + "/Profile.ini", std::ios::trunc)
        << "[NetWork]\nServer=127.0.0.1\nPort=" << simulator.Port()
        << "\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n";
    setenv("LD_LIBRARY_PATH", program.parent_path().c_str(), 1);

    const std::string out = folder + "/bench.csv";
    const std::string joints = folder + "/bench_joints.csv";
    ZtPlatform::SZtChildProcess child;
    if (!ZtPlatform::StartChildProcess(cli, {"record", "--limbs", "--out", out}, &child, true)) {
        std::fprintf(stderr, "recorder_bench: cannot start %s\n", cli.c_str());
        return 1;
    }
    // Ready once the program has written its file's header (it opens it when the limbs are known).
    const auto readyBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
    while (ReadAll(joints).find('\n', ReadAll(joints).find("time_ms")) == std::string::npos &&
           std::chrono::steady_clock::now() < readyBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Every joint's record, each with its own value.
    std::vector<ZtRobotSim::SSimJointState> records(robot.ReportRecordCount());
    for (size_t r = 0; r < records.size(); ++r)
        records[r] = {uint32(r), 0, uint16(10 * r)};
    const double cpuBefore = OtherProcessCpuSeconds(child.id);
    const auto started = std::chrono::steady_clock::now();
    simulator.StartReports(ZtRobotSim::SimDeviceModel::JointStateReport(records), kReportHz);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    simulator.StopReports();
    // The last reports reach the program, then its CPU is read before it is asked to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = OtherProcessCpuSeconds(child.id) - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int exitCode = ZtPlatform::StopChildProcess(&child, kStopWaitMs);
    const uint64 sent = simulator.ReportsSent();
    simulator.Stop();

    const std::string text = ReadAll(joints);
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    size_t rows = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        rows += text[at] != '#' && text.compare(at, 7, "time_ms") != 0 ? 1 : 0;
        at = end + 1;
    }
    std::string dropped = "?";
    const size_t key = text.find("# reports_dropped=");
    if (key != std::string::npos)
        dropped = text.substr(key + 18, text.find('\n', key) - key - 18);
    const double share = cpu / wall;
    std::printf("recorder_bench: %.0f s of %u Hz joint reports, %zu records a report (load average %.2f)\n",
                seconds, kReportHz, records.size(), LoadAverage());
    std::printf("  reports sent by the simulator   %llu\n", (unsigned long long)sent);
    std::printf("  rows written                    %zu  (%s)\n", rows,
                rows == sent ? "none lost" : "LOST REPORTS");
    std::printf("  reports dropped (counted)       %s\n", dropped.c_str());
    std::printf("  recorder CPU                    %.2f %% of a core  (limit %.0f %%: %s)\n", share * 100.0,
                kCpuLimit * 100.0, share < kCpuLimit ? "within" : "OVER");
    std::printf("  program exit code               %d, file %zu lines, %.1f MB\n", exitCode, lines,
                text.size() / 1e6);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return rows == sent && share < kCpuLimit && exitCode == 0 ? 0 : 1;
}
