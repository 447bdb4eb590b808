// ZtRobotControllerSim: the robot controller simulator as a program, for the demo,
// benchmarks and manual use. Listens on 127.0.0.1 only; prints the port it listens on as
// the first line of its output and runs until SIGINT or SIGTERM.

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void PrintUsage()
{
    std::fprintf(
        stderr,
        "Usage: ZtRobotControllerSim [--port N] [--protocol-level L] [--version TEXT] [--reports HZ]\n"
        "  --port N            TCP port on 127.0.0.1 (0, the default, picks a free one)\n"
        "  --protocol-level L  protocol level in the controller information (default 2)\n"
        "  --version TEXT      version text in the controller information\n"
        "  --reports HZ        joint state reports HZ times a second (1..1000), values sweeping\n");
}

bool ParseNumber(const char* text, unsigned long maximum, unsigned long* value)
{
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || parsed > maximum)
        return false;
    *value = parsed;
    return true;
}

constexpr unsigned long kMaxReportHz = 1000;
constexpr uint16 kSweepTop = 1800; // tenths of a degree

// Joint state reports whose values sweep up and down, for demos of report readers.
class SweepingReports
{
  public:
    SweepingReports(ZtRobotSim::ControllerSimulator& simulator, ZtRobotSim::SimDeviceModel& robot,
                    uint32 rateHz)
        : m_thread([this, &simulator, &robot, rateHz] { Run(simulator, robot, rateHz); })
    {}
    ~SweepingReports()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

  private:
    void Run(ZtRobotSim::ControllerSimulator& simulator, ZtRobotSim::SimDeviceModel& robot, uint32 rateHz)
    {
        const auto period = std::chrono::microseconds(1000000 / rateHz);
        auto next = std::chrono::steady_clock::now();
        for (uint32 tick = 0;; ++tick) {
            std::vector<ZtRobotSim::SSimJointState> records(robot.ReportRecordCount());
            for (size_t i = 0; i < records.size(); ++i) {
                const uint32 phase = (tick * 10 + uint32(i) * 100) % (2u * kSweepTop);
                records[i].Value = uint16(phase <= kSweepTop ? phase : 2u * kSweepTop - phase);
            }
            simulator.SendFrame(ZtRobotSim::SimDeviceModel::JointStateReport(records));
            next += period;
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
                return;
        }
    }

    std::mutex m_mutex; // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0;
    unsigned long level = 2;
    std::string version;
    unsigned long reportHz = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue && ParseNumber(argv[i + 1], 65535, &port)) {
            ++i;
        } else if (std::strcmp(argv[i], "--protocol-level") == 0 && hasValue &&
                   ParseNumber(argv[i + 1], 0xFFFFFFFFul, &level)) {
            ++i;
        } else if (std::strcmp(argv[i], "--reports") == 0 && hasValue &&
                   ParseNumber(argv[i + 1], kMaxReportHz, &reportHz) && reportHz > 0) {
            ++i;
        } else if (std::strcmp(argv[i], "--version") == 0 && hasValue) {
            version = argv[++i];
        } else {
            PrintUsage();
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ZtRobotSim::ControllerSimulator simulator;
    // The simulated robot: hands, fingers, joints, limits, presets and firmware updates.
    ZtRobotSim::SimDeviceModel robot(simulator);
    robot.SetProtocolLevel(static_cast<uint32>(level));
    if (!version.empty())
        simulator.SetVersionText(version);
    if (!simulator.Start(static_cast<uint16>(port))) {
        std::fprintf(stderr, "ZtRobotControllerSim: cannot listen on 127.0.0.1:%lu (is the port in use?)\n",
                     port);
        return 1;
    }
    std::printf("%u\n", simulator.Port());
    std::fflush(stdout);
    std::fprintf(stderr,
                 "ZtRobotControllerSim: listening on 127.0.0.1:%u, protocol level %lu; Ctrl+C stops\n",
                 simulator.Port(), level);

    std::unique_ptr<SweepingReports> reports;
    if (reportHz > 0)
        reports.reset(new SweepingReports(simulator, robot, uint32(reportHz)));

    int received = 0;
    sigwait(&stopSignals, &received);
    reports.reset();
    simulator.Stop();
    return 0;
}
