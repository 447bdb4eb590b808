// ZtRobotControllerSim: the robot controller simulator as a program, for the demo,
// benchmarks and manual use. Listens on 127.0.0.1 only; prints the port it listens on as
// the first line of its output and runs until SIGINT or SIGTERM.

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PrintUsage()
{
    std::fprintf(stderr, "Usage: ZtRobotControllerSim [--port N] [--protocol-level L] [--version TEXT]\n"
                         "  --port N            TCP port on 127.0.0.1 (0, the default, picks a free one)\n"
                         "  --protocol-level L  protocol level in the controller information (default 2)\n"
                         "  --version TEXT      version text in the controller information\n");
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

} // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0;
    unsigned long level = 2;
    std::string version;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue && ParseNumber(argv[i + 1], 65535, &port)) {
            ++i;
        } else if (std::strcmp(argv[i], "--protocol-level") == 0 && hasValue &&
                   ParseNumber(argv[i + 1], 0xFFFFFFFFul, &level)) {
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

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.Stop();
    return 0;
}
