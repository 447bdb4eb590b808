// Measures the SDK through its public interface against the simulator program on loopback,
// each figure next to the limit measured in the same run:
//   reports   CPU of the library's receive thread handing 1 kHz joint reports (the seven-joint
//             layout, 39 records a frame) to limbs listeners that read every record, against a
//             raw reader of the same stream that reads every record (target <= 1.5x)
//   firmware  a 16 MiB firmware update in 32-byte blocks, each a waiting request, against one
//             raw blocking request per block to the same simulator (target <= 1.2x); 3 runs
//             quiet and 3 beside two busy loops (processes of the benchmark's own)
//   idle      the CPU of a host with the link up and nothing asked (target < 0.3% of a core),
//             and of the operator's window idle on the offscreen platform (target < 0.5%)
// Every program it starts reads a Profile.ini written here, pointing at 127.0.0.1.
// Usage: movement_sdk_bench [reports|firmware|idle|all] [--quick]

#include "BenchHost.h"
#include "ZtPlatform.h"
#include "ZtPlatformProcess.h"
#include "ZtPlatformSocket.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotRef.h>
#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementReady.h>
#include <ZtRobotProtocol/ZtRobotCommands.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotTestSupport/ChildProcess.h>
#include <ZtRobotTestSupport/TestSupport.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr char kLoopback[16] = "127.0.0.1";
constexpr uint32 kReportHz = 1000;
constexpr uint32 kBlockBytes = 32;

bool g_quick = false;

// CPU seconds of another thread of this process, read from outside it, so the thread measured
// makes no extra system call for it.
double ThreadCpuSeconds(pthread_t thread)
{
    clockid_t clock = 0;
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return -1;
    return now.tv_sec + now.tv_nsec / 1e9;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// A folder of this run's own, with a Profile.ini pointing at the simulator on loopback.
class Workspace
{
  public:
    Workspace()
    {
        char pattern[] = "/tmp/ztrobot-sdk-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_folder = pattern;
    }
    ~Workspace()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    bool Ok() const { return !m_folder.empty(); }
    const std::string& Folder() const { return m_folder; }
    std::string WriteProfile(const std::string& folder, uint16 port) const
    {
        const std::string path = folder + "/Profile.ini";
        std::ofstream out(path, std::ios::trunc);
        out << "[NetWork]\nServer=127.0.0.1\nPort=" << port
            << "\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n";
        return path;
    }

  private:
    std::string m_folder;
};

// The simulator program with the given options, on a free loopback port.
class Simulator
{
  public:
    explicit Simulator(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--port", "0"});
        m_program.reset(new ZtRobotTestSupport::CZtChildProcess(ZTROBOT_SIM_PROGRAM, options));
        m_port = static_cast<uint16>(std::atoi(m_program->FirstLine().c_str()));
    }
    uint16 Port() const { return m_port; }

  private:
    std::unique_ptr<ZtRobotTestSupport::CZtChildProcess> m_program;
    uint16 m_port = 0;
};

// The library started with a profile of this run, stopped at the end.
class Library
{
  public:
    explicit Library(const std::string& profile)
    {
        ZtRobotMovementInitWithProfile(profile.c_str());
        m_ready = ZtCreateRobotRegisterSysCB(&m_waiter) && m_waiter.Wait(10000) &&
                  ZtCreateRobotMovementFactory(m_factory.Put());
    }
    ~Library()
    {
        m_factory.Reset();
        ZtCreateRobotRegisterSysCB(nullptr);
        ZtRobotMovementUninit();
    }
    bool Ready() const { return m_ready; }
    IZtRobotMovementFactory* Factory() { return m_factory.Get(); }

  private:
    CZtRobotMovementReadyWaiter m_waiter;
    CZtRobotRef<IZtRobotMovementFactory> m_factory;
    bool m_ready = false;
};

// Reads every joint record the limbs objects hand over, on the library's receive thread.
class RecordReader : public IZtRobotMovementLimbsNotify
{
  public:
    void OnReport3(IZtRobotMovementLimbs*, const uint8*, uint32) override {}
    void OnReport1(IZtRobotMovementLimbs*, uint32) override {}
    void OnJointStates(IZtRobotMovementLimbs*, const uint32* states, uint32 count) override
    {
        uint64 sum = 0;
        for (uint32 i = 0; i < 2 * count; ++i)
            sum += states[i];
        checksum.fetch_add(sum, std::memory_order_relaxed);
        records.fetch_add(count, std::memory_order_relaxed);
        if (!m_threadKnown.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_thread = pthread_self();
            m_threadKnown.store(true, std::memory_order_release);
        }
    }
    void OnJointChanges(IZtRobotMovementLimbs*, const SZtRobotJointChange* changes, uint32 count) override
    {
        uint64 sum = 0;
        for (uint32 i = 0; i < count; ++i)
            sum += changes[i].value;
        checksum.fetch_add(sum, std::memory_order_relaxed);
    }
    // The receive thread's CPU seconds, -1 before the first report.
    double ThreadCpu()
    {
        if (!m_threadKnown.load(std::memory_order_acquire))
            return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        return ThreadCpuSeconds(m_thread);
    }

    std::atomic<uint64> records{0};
    std::atomic<uint64> checksum{0};

  private:
    std::mutex m_mutex; // guards m_thread (set once on the receive thread)
    pthread_t m_thread{};
    std::atomic<bool> m_threadKnown{false};
};

// A raw reader of the same stream on a thread of its own: blocking receives into a 64 KiB
// buffer, frames cut by their length, every joint record of a joint-state report read.
class RawReportReader
{
  public:
    explicit RawReportReader(uint16 port)
    {
        m_socket = ZtPlatform::TcpConnect(kLoopback, port, 500, 0);
        if (m_socket != ZtPlatform::kInvalidSocket)
            m_thread = std::thread([this] { Read(); });
    }
    ~RawReportReader()
    {
        m_stop.store(true);
        ZtPlatform::ShutdownSocket(m_socket);
        if (m_thread.joinable())
            m_thread.join();
        ZtPlatform::CloseSocket(m_socket);
    }
    double ThreadCpu() { return m_thread.joinable() ? ThreadCpuSeconds(m_thread.native_handle()) : -1; }
    uint64 Records() const { return m_records.load(); }

  private:
    void Read()
    {
        std::vector<uint8> buffer(65536);
        size_t held = 0;
        uint64 sum = 0;
        while (!m_stop.load()) {
            const int got = ZtPlatform::Receive(m_socket, buffer.data() + held, uint32(buffer.size() - held));
            if (got <= 0)
                break;
            held += size_t(got);
            size_t offset = 0;
            uint64 records = 0;
            while (held - offset >= ZtRobotProtocol::kHeadLength) {
                const uint8* head = buffer.data() + offset;
                uint32 length = 0;
                std::memcpy(&length, head + ZtRobotProtocol::kLengthOffset, 4);
                const size_t total = ZtRobotProtocol::kFrameOverhead + size_t(length);
                if (total > buffer.size())
                    return; // not a report this benchmark asked for
                if (held - offset < total)
                    break;
                uint16 subCmd = 0;
                std::memcpy(&subCmd, head + 6, 2);
                if (head[4] == ZT_CMD_REPORT && subCmd == ZtRobotCommands::Report::kJointStates) {
                    const uint8* data = head + ZtRobotProtocol::kHeadLength;
                    for (uint32 r = 4; r + 10 <= length; r += 10) {
                        uint32 state0 = 0;
                        uint32 state1 = 0;
                        uint16 value = 0;
                        std::memcpy(&state0, data + r, 4);
                        std::memcpy(&state1, data + r + 4, 4);
                        std::memcpy(&value, data + r + 8, 2);
                        sum += state0 + state1 + value;
                        ++records;
                    }
                }
                offset += total;
            }
            std::memmove(buffer.data(), buffer.data() + offset, held - offset);
            held -= offset;
            m_records.fetch_add(records, std::memory_order_relaxed);
        }
        m_checksum.store(sum);
    }

    ZtPlatform::SocketHandle m_socket = ZtPlatform::kInvalidSocket;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64> m_records{0};
    std::atomic<uint64> m_checksum{0};
};

void RunReports(const Workspace& workspace)
{
    const int seconds = g_quick ? 1 : 5;
    Simulator simulator({"--reports", std::to_string(kReportHz), "--report-layout", "seven"});
    if (simulator.Port() == 0) {
        std::printf("reports: cannot start the simulator program\n");
        return;
    }
    Library library(workspace.WriteProfile(workspace.Folder(), simulator.Port()));
    if (!library.Ready()) {
        std::printf("reports: the library did not become ready\n");
        return;
    }
    RawReportReader raw(simulator.Port());
    RecordReader reader;
    CZtRobotRef<IZtRobotMovementLimbs> limbs[16];
    size_t limbCount = 0;
    for (uint8 id = 0; id < 16; ++id) {
        if (library.Factory()->GetLimbs(id, limbs[limbCount].Put()) && limbs[limbCount])
            limbs[limbCount++]->RegisterNotify(&reader);
    }
    // The level is asked in the background; reports are cut into slices once it is known.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Three spans of the same stream; the ratio's median and spread.
    std::vector<double> ratios;
    double rawShare = 0;
    double sdkShare = 0;
    double rawRate = 0;
    double sdkRate = 0;
    for (int span = 0; span < 3; ++span) {
        const double raw0 = raw.ThreadCpu();
        const double sdk0 = reader.ThreadCpu();
        const uint64 rawRecords0 = raw.Records();
        const uint64 sdkRecords0 = reader.records.load();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double raw1 = raw.ThreadCpu();
        const double sdk1 = reader.ThreadCpu();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (raw0 < 0 || sdk0 < 0) {
            std::printf("reports: no report reached %s\n", raw0 < 0 ? "the raw reader" : "the listeners");
            break;
        }
        rawShare = (raw1 - raw0) / wall;
        sdkShare = (sdk1 - sdk0) / wall;
        rawRate = (raw.Records() - rawRecords0) / wall;
        sdkRate = (reader.records.load() - sdkRecords0) / wall;
        ratios.push_back(rawShare > 0 ? sdkShare / rawShare : 0.0);
    }
    for (size_t i = 0; i < limbCount; ++i)
        limbs[i]->UnregisterNotify(&reader);
    if (ratios.size() < 3)
        return;
    std::sort(ratios.begin(), ratios.end());
    std::printf("reports    %u Hz joint states, 3 spans of %d s (load average %.2f), %zu limbs listened to\n",
                kReportHz, seconds, LoadAverage(), limbCount);
    std::printf("  raw reader of the same stream: %.3f%% of a core, %.0f records/s (last span)\n",
                100 * rawShare, rawRate);
    std::printf("  library's receive thread:      %.3f%% of a core, %.0f records/s to the listeners\n",
                100 * sdkShare, sdkRate);
    std::printf("  library vs raw reader: median %.2fx (spans %.2f..%.2f), target <= 1.5x\n", ratios[1],
                ratios[0], ratios[2]);
}

// Times the blocks of a firmware update: from the first block's progress to the last one's.
class UpdateTimer : public IZtRobotMovementUpdateCallBack
{
  public:
    void OnUpdateBegin() override {}
    void OnUpdateProgress(float progress, const char* text) override
    {
        if (text[0] != '\0' || progress <= 0 || progress > 1)
            return;
        const Clock::time_point now = Clock::now();
        if (blocks++ == 0)
            first = now;
        last = now;
    }
    void OnUpdateEnd(const int& result) override { ended = result; }

    uint64 blocks = 0;
    Clock::time_point first;
    Clock::time_point last;
    int ended = -1;
};

// One raw blocking request per block, each answer read whole: the limit of a waiting update.
double RawBlocksSeconds(uint16 port, uint32 blocks)
{
    const ZtPlatform::SocketHandle socket = ZtPlatform::TcpConnect(kLoopback, port, 500, 0);
    if (socket == ZtPlatform::kInvalidSocket)
        return -1;
    uint8 payload[8 + kBlockBytes] = {};
    uint8 answer[256];
    const auto start = Clock::now();
    for (uint32 i = 0; i < blocks; ++i) {
        std::memcpy(payload, &i, 4);
        const std::vector<uint8> frame =
            BuildFrameBytes(MakeProtocolRequest(ZT_CMD_UPDATE, ZtRobotCommands::Update::kBlock,
                                                ZT_OPERA_REQUEST, 1, 8, i, payload, sizeof(payload)));
        if (!ZtPlatform::SendAll(socket, frame.data(), uint32(frame.size()), 1000))
            break;
        uint32 have = 0;
        uint32 need = ZtRobotProtocol::kHeadLength;
        bool headRead = false;
        while (have < need) {
            const int got = ZtPlatform::Receive(socket, answer + have, need - have);
            if (got <= 0)
                break;
            have += uint32(got);
            if (!headRead && have >= ZtRobotProtocol::kHeadLength) {
                uint32 length = 0;
                std::memcpy(&length, answer + ZtRobotProtocol::kLengthOffset, 4);
                need = std::min<uint32>(sizeof(answer), ZtRobotProtocol::kFrameOverhead + length);
                headRead = true;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ZtPlatform::CloseSocket(socket);
    return seconds;
}

// Two processes that keep a core busy each while they live: the machine under load.
class BusyLoops
{
  public:
    BusyLoops()
    {
        for (pid_t& child : m_children) {
            child = fork();
            if (child == 0) {
                for (volatile uint64 spin = 0;; spin = spin + 1) {
                }
            }
        }
    }
    ~BusyLoops()
    {
        for (pid_t child : m_children) {
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    }

  private:
    pid_t m_children[2] = {};
};

// The same block requests through the library's link (its executor, as the update sends
// them), with no file, digest or progress: what the link itself costs a block.
double LinkBlocksSeconds(uint16 port, uint32 blocks)
{
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    CZtRobotRef<CZtRobotMovementTCPExecutor> executor;
    if (!ZtCreateRobotMemoryBlockPool(pool.Put()) ||
        !CZtRobotMovementTCPExecutor::Create(pool.Get(), kLoopback, port, executor.Put()))
        return -1;
    // The executor connects on its own thread; bounded, as a controller that never comes is a
    // failed run.
    for (int waited = 0; !executor->IsConnected() && waited < 500; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    uint8 data[kBlockBytes] = {};
    uint8 head[8] = {};
    const auto start = Clock::now();
    for (uint32 i = 0; i < blocks; ++i) {
        const uint32 offset = i * kBlockBytes;
        const uint32 length = kBlockBytes;
        std::memcpy(head, &offset, 4);
        std::memcpy(head + 4, &length, 4);
        // The answer's code is the simulator's (no upgrade was started); only a request the
        // link could not complete fails the run.
        const int result = executor->SendCommand(ZT_CMD_UPDATE, ZtRobotCommands::Update::kBlock, 1, 8, data,
                                                 kBlockBytes, 1, head, sizeof(head));
        if (result == ZT_MOVEMENT_ERR_LINK_DOWN || result == ZT_MOVEMENT_ERR_TIMEOUT)
            return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct SFirmwareRun
{
    double rawUs = 0;  // a raw blocking request per block
    double linkUs = 0; // the library's link, the same request per block
    double sdkUs = 0;  // the library's update per block
    double load = 0;   // load average at the end of the run
    int result = -1;   // the update's
};

// One update of the image against a simulator program of its own, the raw limit measured
// against the same program just before.
SFirmwareRun FirmwareOnce(const Workspace& workspace, const std::string& image, uint32 blocks)
{
    SFirmwareRun run;
    Simulator simulator({});
    if (simulator.Port() == 0) {
        std::printf("firmware: cannot start the simulator program\n");
        return run;
    }
    const double rawSeconds = RawBlocksSeconds(simulator.Port(), blocks);
    const double linkSeconds = LinkBlocksSeconds(simulator.Port(), blocks);
    Library library(workspace.WriteProfile(workspace.Folder(), simulator.Port()));
    CZtRobotRef<IZtRobotMovementHandDevice> hand;
    CZtRobotRef<IZtRobotMovementUpdate> update;
    if (!library.Ready() || !library.Factory()->GetHandDevice(1, hand.Put()) ||
        !library.Factory()->GetUpdate(update.Put()) || update->BeginUpdate(hand.Get()) != 0) {
        std::printf("firmware: the library did not become ready\n");
        return run;
    }
    UpdateTimer timer;
    run.result = update->UpdateFirmware(1, image.c_str(), &timer);
    update->EndUpdate();
    const double blockSeconds = std::chrono::duration<double>(timer.last - timer.first).count();
    // The first block's progress comes after it was answered: the span holds one block fewer.
    run.sdkUs = timer.blocks > 1 ? 1e6 * blockSeconds / double(timer.blocks - 1) : 0;
    run.rawUs = 1e6 * rawSeconds / blocks;
    run.linkUs = linkSeconds > 0 ? 1e6 * linkSeconds / blocks : 0;
    run.load = LoadAverage();
    return run;
}

// Median and spread of one figure over the runs.
struct SSpread
{
    double median, low, high;
};
template <typename Field> SSpread SpreadOf(const std::vector<SFirmwareRun>& runs, Field field)
{
    std::vector<double> values;
    for (const SFirmwareRun& run : runs)
        values.push_back(field(run));
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

void RunFirmware(const Workspace& workspace)
{
    const uint32 size = g_quick ? (1u << 20) : (16u << 20);
    const uint32 blocks = size / kBlockBytes;
    const int runs = 3;
    const double target = 1.2;
    const std::string image = workspace.Folder() + "/firmware.bin";
    {
        std::vector<char> bytes(size);
        for (uint32 i = 0; i < size; ++i)
            bytes[i] = char((i * 2654435761u) >> 24);
        std::ofstream(image, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::printf("firmware   %u MiB in %u blocks of %u bytes, %d runs quiet and %d beside two busy loops; "
                "per block: the library's update (progress and digest kept) against one raw blocking request "
                "to the same simulator program in the same run\n",
                size >> 20, blocks, kBlockBytes, runs, runs);
    for (const bool loaded : {false, true}) {
        std::unique_ptr<BusyLoops> busy(loaded ? new BusyLoops : nullptr);
        std::vector<SFirmwareRun> results;
        for (int i = 0; i < runs; ++i) {
            const SFirmwareRun run = FirmwareOnce(workspace, image, blocks);
            if (run.result != 0 || run.rawUs <= 0 || run.linkUs <= 0 || run.sdkUs <= 0) {
                std::printf("  run %d failed (update result %d)\n", i + 1, run.result);
                return;
            }
            std::printf(
                "  %s run %d: raw %.1f us, link %.1f us, update %.1f us a block; update vs raw %.2fx, "
                "update vs link %.2fx (load average %.2f)\n",
                loaded ? "loaded" : "quiet ", i + 1, run.rawUs, run.linkUs, run.sdkUs, run.sdkUs / run.rawUs,
                run.sdkUs / run.linkUs, run.load);
            results.push_back(run);
        }
        const SSpread raw = SpreadOf(results, [](const SFirmwareRun& r) { return r.rawUs; });
        const SSpread sdk = SpreadOf(results, [](const SFirmwareRun& r) { return r.sdkUs; });
        const SSpread ratio = SpreadOf(results, [](const SFirmwareRun& r) { return r.sdkUs / r.rawUs; });
        const SSpread link = SpreadOf(results, [](const SFirmwareRun& r) { return r.linkUs; });
        const SSpread own = SpreadOf(results, [](const SFirmwareRun& r) { return r.sdkUs / r.linkUs; });
        const SSpread load = SpreadOf(results, [](const SFirmwareRun& r) { return r.load; });
        std::printf("  %s: raw %.1f us (%.1f..%.1f), library %.1f us (%.1f..%.1f) a block; library vs raw "
                    "%.2fx (%.2f..%.2f), target <= %.1fx: %s (load average %.2f)\n",
                    loaded ? "loaded" : "quiet ", raw.median, raw.low, raw.high, sdk.median, sdk.low,
                    sdk.high, ratio.median, ratio.low, ratio.high, target,
                    ratio.median <= target ? "PASS" : "OVER", load.median);
        std::printf(
            "  %s: the link's own block request %.1f us (%.1f..%.1f); update vs link %.2fx (%.2f..%.2f): "
            "what the update adds to its requests\n",
            loaded ? "loaded" : "quiet ", link.median, link.low, link.high, own.median, own.low, own.high);
    }
}

void RunIdle(const Workspace& workspace)
{
    const int seconds = g_quick ? 3 : 10;
    Simulator simulator({});
    if (simulator.Port() == 0) {
        std::printf("idle: cannot start the simulator program\n");
        return;
    }
    std::printf("idle       over %d s (load average %.2f)\n", seconds, LoadAverage());
    {
        Library library(workspace.WriteProfile(workspace.Folder(), simulator.Port()));
        if (!library.Ready()) {
            std::printf("idle: the library did not become ready\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2)); // past the start's own requests
        const double cpu0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double share = (ProcessCpuSeconds() - cpu0) / seconds;
        std::printf("  host with the link up, nothing asked: %.3f%% of a core (target < 0.3%%)\n",
                    100 * share);
    }
#if defined(ZTROBOT_WINDOW_PROGRAM)
    // The window from a folder of its own (its Profile.ini at the simulator), with its data and
    // settings in this run's folder, on the offscreen platform.
    const std::string folder = workspace.Folder() + "/window";
    const std::string program = folder + "/ZtRobotHandControl";
    std::error_code copyError;
    std::filesystem::create_directories(folder, copyError);
    std::filesystem::copy_file(ZTROBOT_WINDOW_PROGRAM, program,
                               std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) {
        std::printf("  the window: cannot copy it into this run's folder (%s)\n",
                    copyError.message().c_str());
        return;
    }
    workspace.WriteProfile(folder, simulator.Port());
    ZtRobotTestSupport::SetEnv("HOME", workspace.Folder().c_str());
    ZtRobotTestSupport::SetEnv("XDG_DATA_HOME", (workspace.Folder() + "/data").c_str());
    ZtRobotTestSupport::SetEnv("XDG_CONFIG_HOME", (workspace.Folder() + "/config").c_str());
    ZtRobotTestSupport::SetEnv("XDG_STATE_HOME", (workspace.Folder() + "/state").c_str());
    ZtRobotTestSupport::SetEnv("QT_QPA_PLATFORM", "offscreen");
    ZtPlatform::SZtChildProcess window;
    if (!ZtPlatform::StartChildProcess(program, {}, &window, true)) {
        std::printf("  the window: cannot start it\n");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3)); // past its start
    const double cpu0 = OtherProcessCpuSeconds(window.id);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu1 = OtherProcessCpuSeconds(window.id);
    ZtPlatform::StopChildProcess(&window, 10000);
    if (cpu0 < 0 || cpu1 < 0)
        std::printf("  the window ended early\n");
    else
        std::printf("  the operator's window, idle: %.3f%% of a core (target < 0.5%%)\n",
                    100 * (cpu1 - cpu0) / seconds);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    std::string which = "all";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            g_quick = true;
        else
            which = argv[i];
    }
    Workspace workspace;
    if (!workspace.Ok()) {
        std::printf("cannot make a folder for this run under /tmp\n");
        return 1;
    }
    if (which == "reports" || which == "all")
        RunReports(workspace);
    if (which == "firmware" || which == "all")
        RunFirmware(workspace);
    if (which == "idle" || which == "all")
        RunIdle(workspace);
    return 0;
}
