// ZtRobotControllerSim: the robot controller simulator as a program, for the demo,
// benchmarks and manual use. Listens on 127.0.0.1 only, at the controller's port (the
// installed profile's) unless told another; prints the port it listens on as the first line
// of its output and runs until it is asked to stop (Ctrl+C, SIGTERM; on Windows also
// Ctrl+Break and closing its console). Options stream live data (joint reports, debug text
// and frames) and reproduce a hostile or restarting controller.

#include <ZtRobotSimulator/ControllerSimulator.h>
#include <ZtRobotSimulator/SimDeviceModel.h>

#include <ZtRobotProtocol/ZtRobotCommands.h>
#include <ZtRobotProtocol/ZtRobotDevicePayload.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotKernel/ZtRobotVersion.h>

#include "ZtPlatform.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Caps --reports so the report period in Run stays at least 100,000 ns, since 1,000,000,000 /
// 10000 = 100,000.
constexpr unsigned long kMaxRateHz = 10000;
// The sweep climbs from 0 to this peak and back down, so every swept value fits a uint16.
constexpr uint32 kSweepTop = 1800; // tenths of a degree
// The cap for every millisecond option is 86,400,000, one day, which also lets main narrow these
// values to uint32 without loss.
constexpr unsigned long kMaxMs = 24ul * 3600ul * 1000ul;
// The burst's frames grow from 1 MiB to 14 MiB, each size different.
constexpr uint32 kBurstSmallest = 1024u * 1024u;
// Also caps the MIN part of --frame-burst-sizes, while MAX is capped by the protocol's payload
// limit.
constexpr uint32 kBurstLargest = 14u * 1024u * 1024u;
// The wait limit in milliseconds handed to SendFramesOfSizes with the burst.
constexpr uint32 kBurstWaitMs = 30000;
// How long each WaitForConnectionsAccepted call may take before m_stop is checked again, so a stop
// during the wait for a client is seen between polls.
constexpr uint32 kClientPollMs = 100;
// The interval between debug text and debug frame reports.
constexpr uint32 kDebugPeriodMs = 1000;
// The upper bound ParseSpeed accepts for --finger-speed.
constexpr double kMaxFingerSpeed = 100000.0;

// The three arguments after the text fill the %u, %.0f and %lu placeholders in that order.
void PrintUsage(FILE* out)
{
    std::fprintf(
        out,
        "Usage: ZtRobotControllerSim [OPTIONS]\n"
        "Simulates the robot's controller on this computer, for the SDK's tests, benchmarks and\n"
        "demonstrations: hands, limbs, presets and firmware updates over the controller's\n"
        "protocol. Prints the port it listens on as its first line; Ctrl+C stops it.\n"
        "\n"
        "Options:\n"
        "  --port N               TCP port on 127.0.0.1 (default %u, the port of the installed\n"
        "                         /etc/ztrobot/Profile.ini; 0 picks a free one)\n"
        "  --protocol-level L     protocol level in the controller information (default 2)\n"
        "  --controller-version TEXT\n"
        "                         version text in the controller information\n"
        "\nMotion:\n"
        "  --finger-speed DEG     how fast the hands' joints move toward a commanded position,\n"
        "                         in degrees per second (default %.0f); the hand's command 2004\n"
        "                         plays its stored preset pose by pose\n"
        "  --instant              a commanded position is reported at once, as it was written\n"
        "\nLive data:\n"
        "  --reports HZ           joint state reports at HZ (0: none, the default; at most %lu):\n"
        "                         joints that were sent PVT points report where they are, the\n"
        "                         others sweep up and down\n"
        "  --report-layout six|seven\n"
        "                         arm layout of the reports (default: seven from level 1 on)\n"
        "  --debug-text TEXT      a debug text report once a second\n"
        "  --debug-frame HEX      a raw debug frame (bytes in hexadecimal) once a second\n"
        "\nFaults (a hostile or restarting controller):\n"
        "  --delay-ms N           every response N ms late\n"
        "  --one-at-a-time        requests are served one after another: with --delay-ms, a\n"
        "                         request behind another waits for both\n"
        "  --working-ms N         while a response is late, a working frame every N ms\n"
        "  --stray-marker         a stray begin marker before every frame\n"
        "  --stray-bytes HEX      these bytes (hexadecimal) before every frame, such as a begin\n"
        "                         marker and bytes that read as the start of a head\n"
        "  --pause-mid-frame N    every frame sent in two writes N ms apart\n"
        "  --stall-after N        the N-th request gets half a frame, then that connection is silent\n"
        "  --restart-after N      the N-th request restarts the controller: every connection\n"
        "                         closes, and new ones are accepted and closed for --restart-ms\n"
        "  --restart-ms N         how long a restart lasts (default 3000)\n"
        "  --garble-info N        the first N controller information replies are cut short\n"
        "  --frame-burst N        once a client connects, N one-way frames of distinct sizes\n"
        "  --frame-burst-sizes MIN:MAX\n"
        "                         the burst's smallest and largest payload in bytes (default\n"
        "                         1 MiB to 14 MiB)\n"
        "                         from 1 MiB to 14 MiB\n"
        "  -h, --help, help       this text\n"
        "  --version              the program's version\n",
        unsigned(ZtRobotProtocol::kDefaultControllerPort), ZtRobotSim::SimDeviceModel::kDefaultFingerSpeed,
        kMaxRateHz);
}

// Accepts only a whole decimal number no greater than maximum; on failure *value is left
// untouched.
bool ParseNumber(const char* text, unsigned long maximum, unsigned long* value)
{
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    // The leading '-' test matters because strtoul negates "-1" into ULONG_MAX, which equals
    // 0xFFFFFFFF where long is 32 bits and would then pass the maximum check. An empty text or a
    // suffix such as "12x" is rejected by the end checks.
    if (end == text || *end != '\0' || parsed > maximum || text[0] == '-')
        return false;
    *value = parsed;
    return true;
}

// !(parsed > 0.0) rejects zero, negatives and NaN, so a speed of 0 can only come from --instant.
bool ParseSpeed(const char* text, double* value)
{
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(parsed > 0.0) || parsed > kMaxFingerSpeed)
        return false;
    *value = parsed;
    return true;
}

// Reads two hex digits per byte, so "A5FF" gives {0xA5, 0xFF}. An empty or odd-length text is
// rejected before bytes is cleared.
bool ParseHex(const char* text, std::vector<uint8>* bytes)
{
    const size_t length = std::strlen(text);
    if (length == 0 || length % 2 != 0)
        return false;
    bytes->clear();
    for (size_t i = 0; i < length; i += 2) {
        char pair[3] = {text[i], text[i + 1], '\0'};
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair, &end, 16);
        // Rejects a pair with a non-hex digit, such as "1G" or "G1", where strtoul stops before
        // the terminator.
        if (*end != '\0')
            return false;
        bytes->push_back(uint8(value));
    }
    return true;
}

// Holds the parsed command line; each default is what applies when its option is absent.
struct SOptions
{
    unsigned long port = ZtRobotProtocol::kDefaultControllerPort;
    unsigned long level = 2;
    std::string version;
    double fingerSpeed = ZtRobotSim::SimDeviceModel::kDefaultFingerSpeed;
    unsigned long reportHz = 0;
    int layout = -1; // -1: from the level, 0: six-joint arms, 1: seven-joint arms
    std::string debugText;
    std::vector<uint8> debugFrame;
    // Set only after ParseHex succeeds, and it tells LiveData whether to send the debug frame.
    bool hasDebugFrame = false;
    unsigned long delayMs = 0;
    unsigned long workingMs = 0;
    bool oneAtATime = false;
    bool strayMarker = false;
    std::vector<uint8> strayBytes;
    unsigned long midFramePauseMs = 0;
    unsigned long stallAfter = 0;
    unsigned long restartAfter = 0;
    unsigned long restartMs = 3000;
    unsigned long garbleInfo = 0;
    unsigned long frameBurst = 0;
    unsigned long burstSmallest = kBurstSmallest;
    unsigned long burstLargest = kBurstLargest;
};

// 0: parsed; 1: --help; 2: bad arguments; 3: --version.
int ParseOptions(int argc, char** argv, SOptions* o)
{
    // Options that take a value advance i past it, so the value is never read as an option name.
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        // The next argument, or null when the option is last.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](unsigned long maximum, unsigned long* out) {
            // ++i consumes the value and is never zero, because i starts at 1, so it only advances
            // without changing the truth of the result.
            return value != nullptr && ParseNumber(value, maximum, out) && ++i;
        };
        bool ok;
        // Returns at once, so options after help or --version go unchecked, while a bad option
        // before them has already returned 2.
        if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
            std::strcmp(name, "help") == 0)
            return 1;
        else if (std::strcmp(name, "--port") == 0)
            ok = number(65535, &o->port);
        else if (std::strcmp(name, "--protocol-level") == 0)
            ok = number(0xFFFFFFFFul, &o->level);
        else if (std::strcmp(name, "--version") == 0)
            return 3;
        else if (std::strcmp(name, "--controller-version") == 0)
            ok = value != nullptr && (o->version = argv[++i], true);
        else if (std::strcmp(name, "--finger-speed") == 0)
            ok = value != nullptr && ParseSpeed(value, &o->fingerSpeed) && ++i;
        else if (std::strcmp(name, "--instant") == 0)
            ok = (o->fingerSpeed = 0.0, true);
        else if (std::strcmp(name, "--reports") == 0)
            ok = number(kMaxRateHz, &o->reportHz);
        else if (std::strcmp(name, "--report-layout") == 0) {
            // The value is checked before i advances, so a bad layout word leaves ok false and
            // nothing is stored.
            ok = value != nullptr && (std::strcmp(value, "six") == 0 || std::strcmp(value, "seven") == 0);
            if (ok)
                o->layout = std::strcmp(argv[++i], "seven") == 0 ? 1 : 0;
        } else if (std::strcmp(name, "--debug-text") == 0)
            ok = value != nullptr && (o->debugText = argv[++i], true);
        else if (std::strcmp(name, "--debug-frame") == 0)
            ok = value != nullptr && ParseHex(value, &o->debugFrame) && (o->hasDebugFrame = true) && ++i;
        else if (std::strcmp(name, "--delay-ms") == 0)
            ok = number(kMaxMs, &o->delayMs);
        else if (std::strcmp(name, "--one-at-a-time") == 0)
            ok = o->oneAtATime = true;
        else if (std::strcmp(name, "--working-ms") == 0)
            ok = number(kMaxMs, &o->workingMs);
        else if (std::strcmp(name, "--stray-marker") == 0)
            ok = (o->strayMarker = true);
        else if (std::strcmp(name, "--stray-bytes") == 0)
            ok = value != nullptr && ParseHex(value, &o->strayBytes) && ++i;
        else if (std::strcmp(name, "--pause-mid-frame") == 0)
            ok = number(kMaxMs, &o->midFramePauseMs);
        else if (std::strcmp(name, "--stall-after") == 0)
            ok = number(0xFFFFFFFFul, &o->stallAfter);
        else if (std::strcmp(name, "--restart-after") == 0)
            ok = number(0xFFFFFFFFul, &o->restartAfter);
        else if (std::strcmp(name, "--restart-ms") == 0)
            ok = number(kMaxMs, &o->restartMs);
        else if (std::strcmp(name, "--garble-info") == 0)
            ok = number(0xFFFFFFFFul, &o->garbleInfo);
        else if (std::strcmp(name, "--frame-burst") == 0)
            ok = number(1000, &o->frameBurst);
        else if (std::strcmp(name, "--frame-burst-sizes") == 0) {
            // The value has the form MIN:MAX, such as "1024:4096". A value without a colon is
            // rejected.
            const char* colon = value != nullptr ? std::strchr(value, ':') : nullptr;
            ok = colon != nullptr;
            if (ok) {
                // Copies only the text before the colon, so ParseNumber sees MIN alone. An empty
                // MIN, as in ":5", fails.
                const std::string smallest(value, colon);
                ok = ParseNumber(smallest.c_str(), kBurstLargest, &o->burstSmallest) &&
                     ParseNumber(colon + 1, ZtRobotProtocol::kMaxPayloadLength, &o->burstLargest) &&
                     o->burstSmallest <= o->burstLargest && ++i;
            }
        } else
            ok = false;
        // Any unknown name or bad value ends parsing. main then prints the usage to stderr and
        // exits with 2.
        if (!ok) {
            std::fprintf(stderr, "ZtRobotControllerSim: bad or incomplete option \"%s\"\n", name);
            return 2;
        }
    }
    return 0;
}

// Joint states whose values sweep up and down (tenths of a degree), so a monitor or a
// report reader shows live data for the joints that follow no PVT points.
std::vector<ZtRobotSim::SSimJointState> SweepingJointStates(uint32 records, uint32 tick)
{
    // The records are value-initialised, and only Value is set below.
    std::vector<ZtRobotSim::SSimJointState> states(records);
    for (uint32 r = 0; r < records; ++r) {
        // Phase grows by 10 per tick and wraps at 3600, so one full sweep takes 360 ticks. Each
        // record is offset by 10 ticks: at tick 0, record 1 starts at 100.
        const uint32 phase = (tick * 10 + r * 100) % (2u * kSweepTop);
        // Folds the phase into a triangle, so a phase of 2000 reads as 3600 − 2000 = 1600.
        states[r].Value = uint16(phase <= kSweepTop ? phase : 2u * kSweepTop - phase);
    }
    return states;
}

// Sends the live data the options ask for until stop is set.
class LiveData
{
  public:
    // Keeps references, so the simulator and robot must outlive this object. m_records fixes the
    // record count of every report for the chosen arm layout.
    LiveData(ZtRobotSim::ControllerSimulator& simulator, ZtRobotSim::SimDeviceModel& robot,
             const SOptions& options, bool sevenJointArms)
        : m_simulator(simulator), m_robot(robot), m_options(options), m_sevenJointArms(sevenJointArms),
          m_records(ZtRobotDevicePayload::ReportRecordCount(sevenJointArms))
    {}
    // Joins the thread before the members go, since destroying a joinable std::thread ends the
    // program.
    ~LiveData() { Stop(); }

    // Starts no thread when no live data is asked for, and Stop then has nothing to join. It is
    // called once.
    void Start()
    {
        if (m_options.reportHz == 0 && m_options.debugText.empty() && !m_options.hasDebugFrame &&
            m_options.frameBurst == 0)
            return;
        m_thread = std::thread([this] { Run(); });
    }
    // Notifying under the lock means Run either sees m_stop before it waits or is woken from
    // wait_until. A second call finds the thread already joined and returns.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    typedef std::chrono::steady_clock Clock;

    // The burst runs first and blocks until it is sent or abandoned, so reports and debug output
    // start only after it.
    void Run()
    {
        if (m_options.frameBurst > 0 && WaitForClient())
            SendBurst();
        // One report per period, so 50 Hz gives 20,000,000 ns.
        const auto reportPeriod = m_options.reportHz > 0
                                      ? std::chrono::nanoseconds(1000000000LL / m_options.reportHz)
                                      : Clock::duration(0);
        // Both kinds of output are due at once, so the first report and the first debug output go
        // out immediately.
        auto nextReport = Clock::now();
        auto nextDebug = Clock::now();
        uint32 tick = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            const auto now = Clock::now();
            // Sends run without the lock, so Stop can set m_stop meanwhile; the flag is checked
            // again at the top of the loop.
            lock.unlock();
            if (m_options.reportHz > 0 && now >= nextReport) {
                m_simulator.SendFrame(
                    m_robot.JointReport(m_sevenJointArms, SweepingJointStates(m_records, tick++)));
                nextReport += reportPeriod;
                // For example, at 100 Hz after a 50 ms stall, nextReport is still behind now.
                // Restarting from now avoids five reports sent back to back.
                if (nextReport < now)
                    nextReport = now + reportPeriod; // after a stall, go on at the rate
            }
            if (now >= nextDebug) {
                if (!m_options.debugText.empty())
                    m_simulator.SendFrame(
                        ZtRobotSim::SimDeviceModel::DebugTextReport(uint32(tick), m_options.debugText));
                if (m_options.hasDebugFrame)
                    m_simulator.SendFrame(ZtRobotSim::SimDeviceModel::DebugFrame(0, 0, m_options.debugFrame));
                nextDebug += std::chrono::milliseconds(kDebugPeriodMs);
            }
            lock.lock();
            // Sleeps until the nearer of the two due times. The predicate returns at once on stop
            // and ignores spurious wakeups.
            auto wakeAt = nextDebug;
            if (m_options.reportHz > 0 && nextReport < wakeAt)
                wakeAt = nextReport;
            m_wake.wait_until(lock, wakeAt, [this] { return m_stop; });
        }
    }

    // False when stopped first.
    bool WaitForClient()
    {
        // Loops until at least one connection has been accepted, checking m_stop between polls.
        while (!m_simulator.WaitForConnectionsAccepted(1, kClientPollMs)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return false;
        }
        return true;
    }

    // Sizes are spread evenly from smallest upward, plus i so that no two sizes are equal. With
    // the defaults and a count of 3, the range is 13,631,488 and the sizes are 1,048,576,
    // 7,864,321 and 14,680,066. The product is taken in uint64 because the range times up to 999
    // exceeds 32 bits.
    void SendBurst()
    {
        std::vector<uint32> sizes;
        const uint32 count = uint32(m_options.frameBurst);
        const uint32 smallest = uint32(m_options.burstSmallest);
        const uint32 largest = uint32(m_options.burstLargest);
        for (uint32 i = 0; i < count; ++i)
            sizes.push_back(count == 1 ? smallest
                                       : smallest + uint32(uint64(largest - smallest) * i / (count - 1)) + i);
        // Each frame in the burst is a debug notification; SendFramesOfSizes gives each one its
        // size from the list.
        ZtRobotSim::SSimFrame prototype;
        prototype.eCmd = ZT_CMD_DEBUG;
        prototype.Opera = ZT_OPERA_NOTIFY;
        const uint32 sent = m_simulator.SendFramesOfSizes(prototype, sizes, kBurstWaitMs);
        // Goes to stderr so that stdout carries only the port line.
        std::fprintf(stderr, "ZtRobotControllerSim: frame burst: %u of %u frames sent\n", sent, count);
    }

    ZtRobotSim::ControllerSimulator& m_simulator;
    ZtRobotSim::SimDeviceModel& m_robot;
    // A copy, so LiveData does not depend on main's options.
    const SOptions m_options;
    const bool m_sevenJointArms;
    const uint32 m_records;
    std::mutex m_mutex; // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

// Exits with 0 after help, version or a stop request, with 2 on bad arguments and with 1 when it
// cannot listen.
int main(int argc, char** argv)
{
    // Its messages are UTF-8; a Windows console shows them as such only when told.
    ZtPlatform::UseUtf8Console();
    SOptions options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed == 1) {
        PrintUsage(stdout);
        return 0;
    }
    if (parsed == 3) {
        std::printf("ZtRobotControllerSim %s\n", ZTROBOT_VERSION);
        return 0;
    }
    if (parsed != 0) {
        PrintUsage(stderr);
        return 2;
    }

    // Before any thread starts, so the request reaches the wait below.
    ZtPlatform::CatchStopRequests();

    ZtRobotSim::ControllerSimulator simulator;
    // The simulated robot: hands, fingers, joints, limits, presets and firmware updates.
    ZtRobotSim::SimDeviceModel robot(simulator);
    // The level was parsed up to 0xFFFFFFFF, so the cast keeps it whole.
    robot.SetProtocolLevel(static_cast<uint32>(options.level));
    robot.SetFingerSpeed(options.fingerSpeed);
    if (!options.version.empty())
        simulator.SetVersionText(options.version);
    // Each millisecond value is at most kMaxMs, so the uint32 casts lose nothing.
    simulator.SetResponseDelay(uint32(options.delayMs));
    simulator.SetWorkingInterval(uint32(options.workingMs));
    simulator.SetServeOneAtATime(options.oneAtATime);
    simulator.SetStrayBeginMarker(options.strayMarker);
    if (!options.strayBytes.empty())
        simulator.SetStrayPrefix(options.strayBytes);
    simulator.SetMidFramePause(uint32(options.midFramePauseMs));
    simulator.StallAfterRequests(uint32(options.stallAfter));
    simulator.RestartAfterRequests(uint32(options.restartAfter), uint32(options.restartMs));
    simulator.GarbleResponses(ZT_SUBCMD_CONTROLLER_INFO, uint32(options.garbleInfo));
    // A long-running program keeps no log of what it received.
    simulator.SetFrameLogLimit(0);
    // ParseNumber capped the port at 65535, so the cast is exact. Port 0 lets Start choose a free
    // one.
    if (!simulator.Start(static_cast<uint16>(options.port))) {
        std::fprintf(stderr,
                     "ZtRobotControllerSim: cannot listen on 127.0.0.1:%lu (is the port in use? --port 0 "
                     "picks a free one)\n",
                     options.port);
        return 1;
    }
    // Prints Port() rather than the option, so --port 0 shows the port actually chosen. The flush
    // is needed because stdout is fully buffered when it is a pipe, and a parent process waits for
    // this line.
    std::printf("%u\n", simulator.Port());
    std::fflush(stdout);
    std::fprintf(stderr,
                 "ZtRobotControllerSim: listening on 127.0.0.1:%u, protocol level %lu; Ctrl+C stops\n",
                 simulator.Port(), options.level);

    // An explicit --report-layout wins. Otherwise level 0 gives six-joint arms and level 1 or
    // above gives seven.
    const bool sevenJointArms = options.layout >= 0 ? options.layout == 1 : options.level >= 1;
    LiveData live(simulator, robot, options, sevenJointArms);
    live.Start();

    ZtPlatform::WaitForStopRequest();
    // Stops the live data before the simulator, so no frame is sent through a stopped simulator.
    // The destructor's second Stop call then does nothing.
    live.Stop();
    simulator.Stop();
    return 0;
}
