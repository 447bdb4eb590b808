// Measures the controller link on loopback (against the simulator and bare peers) and prints
// each figure next to the limit measured in the same run:
//   requests    waiting 18-byte writes end to end through the SDK to the simulator program
//               with 1, 2, 4 and 8 callers: p50/p99/p99.9, processor time per request and
//               rate, against limits measured in the same run with a bare echo peer (a
//               process of its own written here): (a) a raw blocking ping-pong, (b) the same
//               with the answer handed from a receive thread to the caller; medians and spread
//               of 3 runs, quiet and with two processes burning a core each beside it (targets:
//               p50 <= 1.2x (a), p99 <= 1.3x (b), processor <= 1.3x (b), 1 caller >= 0.8x the
//               rate of (a), more callers never below one caller's rate, 4 callers >= 1.0x (a))
//   reports     receive-thread CPU for 1 kHz reports of 42 joints (target: under 5% of a
//               core) and the most reports per second the link takes
//   memory      resident memory before and after 1,000,000 non-waiting writes and many
//               waiting ones that time out, against a sub-command never answered
//   checks      what judging every frame head costs the receive path: cutting answers to
//               waiting requests with the link's own head checks against cutting them with
//               none (target: under 2 us per frame)
//   burst       resident memory around 200 one-way frames of distinct sizes from 1 to 14 MiB
//               (1.4 GiB, from the simulator program), and 200 from 64 KiB to 1 MiB: the peak
//               against the largest frame, and how soon it falls back within 1 MiB of the
//               start-up figure (target: 70 s)
// Usage: movement_link_bench [requests|reports|memory|checks|burst|all] [--quick]

#include "client/ZtRobotTCPFrameCutter.h"
#include "executor/ZtRobotMovementTCPExecutor.h"

#include "BenchHost.h"
#include "ZtPlatform.h"
#include "ZtPlatformSocket.h"

#include <ZtRobotKernel/ZtRobotRef.h>

#include <ZtRobotMovement/ZtRobotMovementErrors.h>
#include <ZtRobotProtocol/ZtRobotProtocol.h>

#include <ZtRobotSimulator/ControllerSimulator.h>

#if defined(ZTROBOT_SIM_PROGRAM)
#include <ZtRobotTestSupport/ChildProcess.h>
#endif

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr char kLoopback[16] = "127.0.0.1";
constexpr uint16 kWriteSubCmd = ZtRobotCommands::Hand::kFingerPosition;
constexpr uint16 kSilentSubCmd = 3999;
constexpr uint32 kPayloadLength = 18;
constexpr uint32 kJoints = 42;
constexpr uint32 kJointRecordLength = 12;

bool g_quick = false;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()));
    return samples[index];
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

std::vector<uint8> RequestFrame(uint32 seqId)
{
    static const std::vector<uint8> payload(kPayloadLength, 0x5A);
    return BuildFrameBytes(MakeProtocolRequest(ZT_CMD_SET, kWriteSubCmd, ZT_OPERA_REQUEST, 1, 8, seqId,
                                               payload.data(), kPayloadLength));
}

// The limit: a raw blocking socket, the request sent on the calling thread and the
// response read whole by a receive thread that wakes the caller through a condition
// variable, the same hand-off the link makes.
class RawPingPong
{
  public:
    explicit RawPingPong(uint16 port)
    {
        m_socket = ZtPlatform::TcpConnect(kLoopback, port, 500, 0);
        m_reader = std::thread([this] { ReadLoop(); });
    }
    ~RawPingPong()
    {
        m_stop.store(true);
        ZtPlatform::ShutdownSocket(m_socket);
        m_reader.join();
        ZtPlatform::CloseSocket(m_socket);
    }
    bool Ok() const { return m_socket != ZtPlatform::kInvalidSocket; }

    void RoundTrip(uint32 seqId)
    {
        const std::vector<uint8> frame = RequestFrame(seqId);
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64 before = m_responses;
        lock.unlock();
        ZtPlatform::SendAll(m_socket, frame.data(), static_cast<uint32>(frame.size()), 1000);
        lock.lock();
        m_arrived.wait(lock, [&] { return m_responses > before || m_stop.load(); });
    }

  private:
    void ReadLoop()
    {
        std::vector<uint8> buffer;
        uint8 chunk[4096];
        while (!m_stop.load()) {
            const int received = ZtPlatform::Receive(m_socket, chunk, sizeof(chunk));
            if (received <= 0)
                break;
            buffer.insert(buffer.end(), chunk, chunk + received);
            size_t offset = 0;
            while (buffer.size() - offset >= ZtRobotProtocol::kHeadLength) {
                uint32 dataLength = 0;
                std::memcpy(&dataLength, buffer.data() + offset + 16, 4);
                const size_t total = dataLength + ZtRobotProtocol::kFrameOverhead;
                if (buffer.size() - offset < total)
                    break;
                offset += total;
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_responses;
                m_arrived.notify_all();
            }
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrived.notify_all();
    }

    int m_socket;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    std::mutex m_mutex; // guards m_responses
    std::condition_variable m_arrived;
    uint64 m_responses = 0;
};

struct Link
{
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    ZtRobotSim::ControllerSimulator simulator;
    CZtRobotRef<CZtRobotMovementTCPExecutor> executor;

    bool Open()
    {
        simulator.SetFrameLogLimit(0);
        simulator.SetNeverAnswer(kSilentSubCmd, true);
        return ZtCreateRobotMemoryBlockPool(pool.Put()) && simulator.Start(0) &&
               CZtRobotMovementTCPExecutor::Create(pool.Get(), kLoopback, simulator.Port(), executor.Put()) &&
               simulator.WaitForConnectionsAccepted(1, 5000);
    }
    // The link goes before the simulator stops; the pool last.
    ~Link()
    {
        executor.Reset();
        simulator.Stop();
    }
    int Write()
    {
        static const std::vector<uint8> payload(kPayloadLength, 0x5A);
        return executor->SetData(kWriteSubCmd, 1, 8, payload.data(), kPayloadLength, 1);
    }
};

// Reads exactly length bytes from a blocking socket; false when the peer closed or failed.
bool ReceiveExactly(ZtPlatform::SocketHandle socket, uint8* into, uint32 length)
{
    while (length > 0) {
        const int got = ZtPlatform::Receive(socket, into, length);
        if (got <= 0)
            return false;
        into += got;
        length -= uint32(got);
    }
    return true;
}

// The bare limit: an echo peer written here, on a thread of its own, that reads each request
// whole and writes its answer at once (the head copied, Opera 2, result code 0): no model,
// no queue, no other thread.
class BareEchoPeer
{
  public:
    BareEchoPeer()
    {
        m_listener = ZtPlatform::TcpListenLoopback(0, &m_port);
        if (m_listener != ZtPlatform::kInvalidSocket)
            m_thread = std::thread([this] { Serve(); });
    }
    ~BareEchoPeer()
    {
        m_stop.store(true);
        ZtPlatform::ShutdownSocket(m_connection.load());
        if (m_thread.joinable())
            m_thread.join();
        ZtPlatform::CloseSocket(m_listener);
    }
    uint16 Port() const { return m_port; }

  private:
    void Serve()
    {
        while (!m_stop.load()) {
            const ZtPlatform::SocketHandle socket = ZtPlatform::TcpAccept(m_listener, 100);
            if (socket == ZtPlatform::kInvalidSocket)
                continue;
            m_connection.store(socket);
            std::vector<uint8> request(ZtRobotProtocol::kHeadLength);
            uint8 answer[ZtRobotProtocol::kFrameOverhead + ZtRobotProtocol::kResultCodeLength];
            while (ReceiveExactly(socket, request.data(), ZtRobotProtocol::kHeadLength)) {
                uint32 dataLength = 0;
                std::memcpy(&dataLength, request.data() + ZtRobotProtocol::kLengthOffset, 4);
                if (dataLength > ZtRobotProtocol::kMaxPayloadLength)
                    break; // no request is that long: not a peer of this protocol
                request.resize(ZtRobotProtocol::kFrameOverhead + dataLength);
                if (!ReceiveExactly(socket, request.data() + ZtRobotProtocol::kHeadLength,
                                    dataLength + ZtRobotProtocol::kMarkLength))
                    break;
                std::memcpy(answer, request.data(), ZtRobotProtocol::kHeadLength);
                answer[8] = ZT_OPERA_RESPONSE;
                answer[9] = 0;
                const uint32 answerLength = ZtRobotProtocol::kResultCodeLength;
                std::memcpy(answer + ZtRobotProtocol::kLengthOffset, &answerLength, 4);
                std::memset(answer + ZtRobotProtocol::kHeadLength, 0, ZtRobotProtocol::kResultCodeLength);
                std::memcpy(answer + ZtRobotProtocol::kHeadLength + ZtRobotProtocol::kResultCodeLength,
                            ZtRobotProtocol::kEndMark, ZtRobotProtocol::kMarkLength);
                if (!ZtPlatform::SendAll(socket, answer, sizeof(answer), 1000))
                    break;
                request.resize(ZtRobotProtocol::kHeadLength);
            }
            m_connection.store(ZtPlatform::kInvalidSocket);
            ZtPlatform::CloseSocket(socket);
        }
    }

    ZtPlatform::SocketHandle m_listener = ZtPlatform::kInvalidSocket;
    uint16 m_port = 0;
    std::atomic<ZtPlatform::SocketHandle> m_connection{ZtPlatform::kInvalidSocket};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The bare echo peer in a process of its own (this program run as "echo-peer"), as every
// controller is: the same peer on a thread of the benchmark's own process would spare the
// address-space switch that any real peer costs, which on a virtual machine is a good part of
// a loopback round trip. Falls back to the thread when the child cannot be started.
class BareEchoProcess
{
  public:
    BareEchoProcess()
    {
#if defined(ZTROBOT_SIM_PROGRAM)
        m_program.reset(new ZtRobotTestSupport::CZtChildProcess(ZtPlatform::ExecutablePath(), {"echo-peer"}));
        m_port = static_cast<uint16>(std::atoi(m_program->FirstLine().c_str()));
#endif
        if (m_port == 0) {
            m_thread.reset(new BareEchoPeer);
            m_port = m_thread->Port();
        }
    }
    uint16 Port() const
    {
        return m_port;
    }
    bool OwnProcess() const
    {
        return !m_thread;
    }

  private:
    uint16 m_port = 0;
#if defined(ZTROBOT_SIM_PROGRAM)
    std::unique_ptr<ZtRobotTestSupport::CZtChildProcess> m_program;
#endif
    std::unique_ptr<BareEchoPeer> m_thread;
};

// A raw blocking client on the calling thread alone: send, then read the answer whole.
class RawBlockingClient
{
  public:
    explicit RawBlockingClient(uint16 port) { m_socket = ZtPlatform::TcpConnect(kLoopback, port, 500, 0); }
    ~RawBlockingClient() { ZtPlatform::CloseSocket(m_socket); }
    bool Ok() const { return m_socket != ZtPlatform::kInvalidSocket; }
    bool RoundTrip(uint32 seqId)
    {
        const std::vector<uint8> frame = RequestFrame(seqId);
        if (!ZtPlatform::SendAll(m_socket, frame.data(), static_cast<uint32>(frame.size()), 1000))
            return false;
        uint8 head[ZtRobotProtocol::kHeadLength];
        if (!ReceiveExactly(m_socket, head, sizeof(head)))
            return false;
        uint32 dataLength = 0;
        std::memcpy(&dataLength, head + ZtRobotProtocol::kLengthOffset, 4);
        uint8 rest[256];
        return dataLength + ZtRobotProtocol::kMarkLength <= sizeof(rest) &&
               ReceiveExactly(m_socket, rest, dataLength + ZtRobotProtocol::kMarkLength);
    }

  private:
    ZtPlatform::SocketHandle m_socket;
};

// The controller the SDK meets in the latency figures: the simulator program in a process
// of its own (the in-process simulator when the program is not built).
class SimulatorPeer
{
  public:
    bool Start()
    {
#if defined(ZTROBOT_SIM_PROGRAM)
        m_program.reset(new ZtRobotTestSupport::CZtChildProcess(ZTROBOT_SIM_PROGRAM, {"--port", "0"}));
        m_port = static_cast<uint16>(std::atoi(m_program->FirstLine().c_str()));
        return m_port != 0;
#else
        m_simulator.SetFrameLogLimit(0);
        if (!m_simulator.Start(0))
            return false;
        m_port = m_simulator.Port();
        return true;
#endif
    }
    uint16 Port() const
    {
        return m_port;
    }
    ~SimulatorPeer()
    {
#if defined(ZTROBOT_SIM_PROGRAM)
        if (m_program)
            m_program->Terminate();
#endif
    }

  private:
    uint16 m_port = 0;
#if defined(ZTROBOT_SIM_PROGRAM)
    std::unique_ptr<ZtRobotTestSupport::CZtChildProcess> m_program;
#else
    ZtRobotSim::ControllerSimulator m_simulator;
#endif
};

// Processor time of this whole process (every thread), seconds.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Processes that keep a core each busy beside the benchmark (a shell's empty loop), as other
// work on a shared machine does; they stop with this object.
class BusyLoops
{
  public:
    explicit BusyLoops(int count)
    {
#if defined(ZTROBOT_SIM_PROGRAM)
        for (int i = 0; i < count; ++i)
            m_loops.emplace_back(
                new ZtRobotTestSupport::CZtChildProcess("/bin/sh", {"-c", "while :; do :; done"}));
#else
        (void)count; // no child processes without the test support: run quiet only
#endif
    }

  private:
#if defined(ZTROBOT_SIM_PROGRAM)
    std::vector<std::unique_ptr<ZtRobotTestSupport::CZtChildProcess>> m_loops;
#endif
};

// What one way of making requests achieved: round trip percentiles (us), the processor time
// this process spent per request (us, every thread of it: the caller, any receive thread) and
// the requests per second of all callers together.
struct SRequestFigures
{
    double p50 = 0;
    double p99 = 0;
    double p999 = 0;
    double cpuUs = 0;
    double rate = 0;
};

// callers threads, each making perCaller requests with makeCaller(index)() after a tenth as
// many unmeasured ones.
template <class MakeCaller> SRequestFigures MeasureRequests(int callers, int perCaller, MakeCaller makeCaller)
{
    std::vector<std::vector<double>> samples(static_cast<size_t>(callers));
    std::atomic<int> warm{0};
    std::atomic<bool> go{false};
    double cpuStart = 0;
    Clock::time_point wallStart;
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            auto roundTrip = makeCaller(c);
            for (int i = 0; i < perCaller / 10; ++i)
                roundTrip(static_cast<uint32>(i));
            warm.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            std::vector<double>& mine = samples[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(perCaller));
            for (int i = 0; i < perCaller; ++i) {
                const auto start = Clock::now();
                roundTrip(static_cast<uint32>(i));
                mine.push_back(Microseconds(Clock::now() - start));
            }
        });
    }
    while (warm.load() < callers)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cpuStart = ProcessCpuSeconds();
    wallStart = Clock::now();
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::vector<double> all;
    for (const std::vector<double>& mine : samples)
        all.insert(all.end(), mine.begin(), mine.end());
    SRequestFigures figures;
    figures.p50 = Percentile(all, 0.5);
    figures.p99 = Percentile(all, 0.99);
    figures.p999 = Percentile(all, 0.999);
    figures.cpuUs = 1e6 * cpu / double(all.size());
    figures.rate = double(all.size()) / wall;
    return figures;
}

constexpr int kCallerCounts[] = {1, 2, 4, 8};

// One run of every way of asking: (a), (b), then the SDK with 1, 2, 4 and 8 callers.
struct SRequestsRun
{
    SRequestFigures bareBlocking; // (a)
    SRequestFigures bareHandOff;  // (b)
    SRequestFigures sdk[4];       // kCallerCounts
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "median (min..max)" of pick over the runs.
template <class Pick> std::string Spread(const std::vector<SRequestsRun>& runs, Pick pick, const char* format)
{
    std::vector<double> values;
    for (const SRequestsRun& run : runs)
        values.push_back(pick(run));
    std::sort(values.begin(), values.end());
    char text[128];
    char median[32], low[32], high[32];
    std::snprintf(median, sizeof(median), format, values[values.size() / 2]);
    std::snprintf(low, sizeof(low), format, values.front());
    std::snprintf(high, sizeof(high), format, values.back());
    std::snprintf(text, sizeof(text), "%s (%s..%s)", median, low, high);
    return text;
}

template <class Pick> void PrintFigures(const char* label, const std::vector<SRequestsRun>& runs, Pick pick)
{
    std::printf("  %-30s p50 %s  p99 %s  p99.9 %s us\n", label,
                Spread(
                    runs, [&](const SRequestsRun& r) { return pick(r).p50; }, "%.1f")
                    .c_str(),
                Spread(
                    runs, [&](const SRequestsRun& r) { return pick(r).p99; }, "%.1f")
                    .c_str(),
                Spread(
                    runs, [&](const SRequestsRun& r) { return pick(r).p999; }, "%.1f")
                    .c_str());
    std::printf("  %-30s processor %s us per request, %s requests/s\n", "",
                Spread(
                    runs, [&](const SRequestsRun& r) { return pick(r).cpuUs; }, "%.1f")
                    .c_str(),
                Spread(
                    runs, [&](const SRequestsRun& r) { return pick(r).rate; }, "%.0f")
                    .c_str());
}

// A ratio's median and spread over the runs, against its target (at most, or at least).
template <class Ratio>
void PrintTarget(const char* what, const std::vector<SRequestsRun>& runs, Ratio ratio, double target,
                 bool atMost)
{
    std::vector<double> values;
    for (const SRequestsRun& run : runs)
        values.push_back(ratio(run));
    const double median = Median(values);
    const bool met = atMost ? median <= target : median >= target;
    std::printf("      %-40s %s, target %s %.2fx: %s\n", what, Spread(runs, ratio, "%.2fx").c_str(),
                atMost ? "<=" : ">=", target, met ? "PASS" : "OVER");
}

// Waiting 18-byte writes, end to end through the SDK to the simulator program, against the
// limits measured in the same run with a bare echo peer (a process of its own written here):
// (a) a raw blocking ping-pong on the calling thread, (b) the same with the answer handed from
// a receive thread to the caller. 1, 2, 4 and 8 callers; three runs, quiet and then with two
// processes burning a core each beside the benchmark.
void RunRequests()
{
    for (int busy : {0, 2}) {
        BusyLoops loops(busy);
        BareEchoProcess bare;
        SimulatorPeer simulator;
        CZtRobotRef<IZtRobotMemoryBlockPool> pool;
        CZtRobotRef<CZtRobotMovementTCPExecutor> executor;
        if (bare.Port() == 0 || !simulator.Start() || !ZtCreateRobotMemoryBlockPool(pool.Put()) ||
            !CZtRobotMovementTCPExecutor::Create(pool.Get(), kLoopback, simulator.Port(), executor.Put())) {
            std::printf("requests: cannot open the peers\n");
            return;
        }
        const int perCaller = g_quick ? 500 : 5000;
        static const std::vector<uint8> payload(kPayloadLength, 0x5A);
        std::atomic<int> failures{0};
        const double loadBefore = LoadAverage();
        std::vector<SRequestsRun> runs(3);
        for (SRequestsRun& run : runs) {
            run.bareBlocking = MeasureRequests(1, perCaller, [&](int) {
                auto raw = std::make_shared<RawBlockingClient>(bare.Port());
                return [raw](uint32 seq) { raw->RoundTrip(seq); };
            });
            run.bareHandOff = MeasureRequests(1, perCaller, [&](int) {
                auto raw = std::make_shared<RawPingPong>(bare.Port());
                return [raw](uint32 seq) { raw->RoundTrip(seq); };
            });
            for (size_t k = 0; k < 4; ++k) {
                run.sdk[k] = MeasureRequests(kCallerCounts[k], perCaller, [&](int) {
                    return [&](uint32) {
                        if (executor->SetData(kWriteSubCmd, 1, 8, payload.data(), kPayloadLength, 1) != 0)
                            failures.fetch_add(1);
                    };
                });
            }
        }
        std::printf("requests   18-byte write and its answer, %s (load average %.2f before, %.2f after); "
                    "medians of 3 runs (min..max)%s\n",
                    busy == 0 ? "quiet" : "with 2 processes burning a core each beside it", loadBefore,
                    LoadAverage(), bare.OwnProcess() ? "" : "; the bare peer on a thread of this process");
        PrintFigures("(a) raw blocking, bare echo:", runs,
                     [](const SRequestsRun& r) -> const SRequestFigures& { return r.bareBlocking; });
        PrintFigures("(b) raw hand-off, bare echo:", runs,
                     [](const SRequestsRun& r) -> const SRequestFigures& { return r.bareHandOff; });
        for (size_t k = 0; k < 4; ++k) {
            char label[64];
            std::snprintf(label, sizeof(label), "SDK, %d caller%s, simulator:", kCallerCounts[k],
                          kCallerCounts[k] == 1 ? "" : "s");
            PrintFigures(label, runs,
                         [k](const SRequestsRun& r) -> const SRequestFigures& { return r.sdk[k]; });
            if (k == 0) {
                PrintTarget(
                    "p50 vs (a)", runs,
                    [](const SRequestsRun& r) { return r.sdk[0].p50 / r.bareBlocking.p50; }, 1.2, true);
                PrintTarget(
                    "p99 vs (b)", runs,
                    [](const SRequestsRun& r) { return r.sdk[0].p99 / r.bareHandOff.p99; }, 1.3, true);
                PrintTarget(
                    "processor per request vs (b)", runs,
                    [](const SRequestsRun& r) { return r.sdk[0].cpuUs / r.bareHandOff.cpuUs; }, 1.3, true);
                PrintTarget(
                    "rate vs (a)", runs,
                    [](const SRequestsRun& r) { return r.sdk[0].rate / r.bareBlocking.rate; }, 0.8, false);
            } else {
                PrintTarget(
                    "rate vs 1 caller", runs,
                    [k](const SRequestsRun& r) { return r.sdk[k].rate / r.sdk[0].rate; }, 1.0, false);
                if (kCallerCounts[k] == 4)
                    PrintTarget(
                        "rate vs (a)", runs,
                        [](const SRequestsRun& r) { return r.sdk[2].rate / r.bareBlocking.rate; }, 1.0,
                        false);
            }
        }
        if (failures.load() != 0)
            std::printf("  %d SDK requests failed\n", failures.load());
    }
}

// Reads every joint record, as a limb's report listener does.
class JointReportListener : public IZtRobotMovementTCPTransferCallBack
{
  public:
    void OnRecvReport(const SZtRobotProtocolFrame* frame, IZtRobotMemoryBlock* payload) override
    {
        uint32 length = 0;
        const uint8* data = payload->GetBuffer(&length);
        int64 sum = 0;
        for (uint32 offset = 0; offset + kJointRecordLength <= length; offset += kJointRecordLength) {
            uint32 position = 0;
            std::memcpy(&position, data + offset, 4);
            sum += position;
        }
        checksum.fetch_add(sum, std::memory_order_relaxed);
        const double cpu = ThreadCpuSeconds();
        std::lock_guard<std::mutex> lock(mutex);
        if (handled == 0) {
            firstCpu = cpu;
            firstWall = Clock::now();
        }
        lastCpu = cpu;
        lastWall = Clock::now();
        ++handled;
        (void)frame;
    }
    void OnLinkEvent(uint32) override {}

    std::mutex mutex; // guards the figures below (written on the receive thread)
    uint64 handled = 0;
    double firstCpu = 0;
    double lastCpu = 0;
    Clock::time_point firstWall;
    Clock::time_point lastWall;
    std::atomic<int64> checksum{0};
};

void RunReports()
{
    ZtRobotSim::SSimFrame report;
    report.eCmd = ZT_CMD_REPORT;
    report.SubCmd = 4;
    report.Opera = ZT_OPERA_NOTIFY;
    report.Payload.assign(kJoints * kJointRecordLength, 0x11);

    const int seconds = g_quick ? 1 : 5;
    {
        Link link;
        if (!link.Open()) {
            std::printf("reports: cannot open the link\n");
            return;
        }
        JointReportListener listener;
        link.executor->AddCallBack(&listener);
        link.simulator.StartReports(report, 1000);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        link.simulator.StopReports();
        link.executor->RemoveCallBack(&listener);
        std::lock_guard<std::mutex> lock(listener.mutex);
        const double wall = std::chrono::duration<double>(listener.lastWall - listener.firstWall).count();
        const double cpu = listener.lastCpu - listener.firstCpu;
        std::printf("reports    1 kHz x %u joints: %llu handled in %.2f s, receive thread %.2f%% of one core "
                    "(target < 5%%)\n",
                    kJoints, static_cast<unsigned long long>(listener.handled), wall,
                    wall > 0 ? 100.0 * cpu / wall : 0.0);
    }
    {
        Link link;
        if (!link.Open())
            return;
        JointReportListener listener;
        link.executor->AddCallBack(&listener);
        link.simulator.StartReports(report, 200000);
        std::this_thread::sleep_for(std::chrono::seconds(g_quick ? 1 : 3));
        link.simulator.StopReports();
        const uint64 sent = link.simulator.ReportsSent();
        link.executor->SetData(1, 0, 0, nullptr, 0, 1); // round trip: earlier reports are handled
        link.executor->RemoveCallBack(&listener);
        std::lock_guard<std::mutex> lock(listener.mutex);
        const double wall = std::chrono::duration<double>(listener.lastWall - listener.firstWall).count();
        std::printf("           flood: %.0f reports/s handled (%llu of %llu sent), %.0fx the 1 kHz need\n",
                    wall > 0 ? listener.handled / wall : 0.0,
                    static_cast<unsigned long long>(listener.handled), static_cast<unsigned long long>(sent),
                    wall > 0 ? listener.handled / wall / 1000.0 : 0.0);
    }
}

void RunMemory()
{
    Link link;
    if (!link.Open()) {
        std::printf("memory: cannot open the link\n");
        return;
    }
    const uint64 total = g_quick ? 100000 : 1000000;
    static const std::vector<uint8> payload(kPayloadLength, 0x5A);
    auto writeSilent = [&](uint8 wait) {
        return link.executor->SetData(kSilentSubCmd, 1, 8, payload.data(), kPayloadLength, wait);
    };
    for (int i = 0; i < 20000; ++i)
        writeSilent(0);
    const long before = ResidentKiB();
    const auto start = Clock::now();
    uint64 failures = 0;
    for (uint64 i = 0; i < total; ++i) {
        failures += writeSilent(0) != 0 ? 1 : 0;
        if ((i + 1) % 200000 == 0)
            std::printf("           ... %llu non-waiting writes, resident %ld KiB\n",
                        static_cast<unsigned long long>(i + 1), ResidentKiB());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long after = ResidentKiB();
    std::printf(
        "memory     %llu non-waiting writes never answered (%.0f/s, %llu failed): resident %ld -> %ld KiB "
        "(%+ld KiB, %.3f bytes per request), pending %zu\n",
        static_cast<unsigned long long>(total), total / seconds, static_cast<unsigned long long>(failures),
        before, after, after - before, 1024.0 * (after - before) / total,
        link.executor->Transfer()->PendingCount());

    // Waiting requests each end in a time-out; a 5 s time-out each would take weeks for a
    // million, so they use 1 ms: what is measured is that each leaves nothing behind.
    const int waitingThreads = 8;
    const int perThread = g_quick ? 250 : 2500;
    const long waitBefore = ResidentKiB();
    const auto waitStart = Clock::now();
    std::atomic<uint64> timedOut{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < waitingThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                if (link.executor->Transfer()->SendData(ZT_CMD_SET, kSilentSubCmd, 1, 8, payload.data(),
                                                        kPayloadLength, nullptr, 1, nullptr,
                                                        0) == ZT_MOVEMENT_ERR_TIMEOUT)
                    timedOut.fetch_add(1);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const double waitSeconds = std::chrono::duration<double>(Clock::now() - waitStart).count();
    std::printf("memory     %d waiting writes timed out (%llu with -6, %.1f s): resident %ld -> %ld KiB, "
                "pending %zu\n",
                waitingThreads * perThread, static_cast<unsigned long long>(timedOut.load()), waitSeconds,
                waitBefore, ResidentKiB(), link.executor->Transfer()->PendingCount());
}

#if defined(ZTROBOT_SIM_PROGRAM)
// One burst of one-way frames from the simulator program: resident memory at the peak and how
// soon it is back within 1 MiB of the start-up figure.
void RunBurstOf(const char* what, const std::string& sizes, int frames, double largestMiB)
{
    constexpr int kSettleLimitSeconds = 70;
    constexpr double kSettledWithinMiB = 1.0;
    ZtRobotTestSupport::CZtChildProcess program(
        ZTROBOT_SIM_PROGRAM,
        {"--port", "0", "--frame-burst", std::to_string(frames), "--frame-burst-sizes", sizes});
    const int port = std::atoi(program.FirstLine().c_str());
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    CZtRobotRef<CZtRobotMovementTCPExecutor> executor;
    if (port <= 0 || !ZtCreateRobotMemoryBlockPool(pool.Put()) ||
        !CZtRobotMovementTCPExecutor::Create(pool.Get(), kLoopback, uint32(port), executor.Put())) {
        std::printf("burst: cannot start the simulator program or connect to it\n");
        return;
    }
    const double startMiB = ResidentKiB() / 1024.0;
    const CZtRobotLinkStats& stats = executor->Transfer()->Stats();
    double peakMiB = startMiB;
    const auto begin = Clock::now();
    while (stats.Get(CZtRobotLinkStats::FramesIn) < uint64(frames) &&
           Clock::now() - begin < std::chrono::seconds(300)) {
        peakMiB = std::max(peakMiB, ResidentKiB() / 1024.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double burstSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const uint64 bytes = stats.Get(CZtRobotLinkStats::BytesIn);
    // What the supervisor does on every pass: let the pool free what has been idle long enough.
    const auto settleStart = Clock::now();
    double afterMiB = ResidentKiB() / 1024.0;
    while (afterMiB > startMiB + kSettledWithinMiB &&
           Clock::now() - settleStart < std::chrono::seconds(kSettleLimitSeconds)) {
        pool->Recycle();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        afterMiB = ResidentKiB() / 1024.0;
    }
    const double settleSeconds = std::chrono::duration<double>(Clock::now() - settleStart).count();
    std::printf("burst      %s: %llu of %d frames, %.0f MiB in %.1f s\n"
                "           resident: start %.1f MiB, peak %.1f MiB = start + %.1fx the largest frame "
                "(target: a small multiple, <= 3x)\n"
                "           after: %.1f MiB in %.1f s (target: within %.0f MiB of the start within %d s)\n",
                what, static_cast<unsigned long long>(stats.Get(CZtRobotLinkStats::FramesIn)), frames,
                bytes / 1048576.0, burstSeconds, startMiB, peakMiB, (peakMiB - startMiB) / largestMiB,
                afterMiB, settleSeconds, kSettledWithinMiB, kSettleLimitSeconds);
}

// Frames of distinct sizes: 1 to 14 MiB (1.4 GiB), and 64 KiB to 1 MiB.
void RunBurst()
{
    const int frames = g_quick ? 20 : 200;
    RunBurstOf("1 to 14 MiB", "1048576:14680064", frames, 14.0);
    RunBurstOf("64 KiB to 1 MiB", "65536:1048576", frames, 1.0);
}
#endif

// Cuts `frames` back-to-back answers (the size of a position write's answer) received in
// segments of 64 KiB; nanoseconds per frame.
double CutNanosecondsPerFrame(IZtRobotMemoryBlockPool* pool, IZtFrameHeadJudge* judge,
                              const std::vector<uint8>& stream, uint32 frames)
{
    CZtTCPFrameCutter cutter(pool, CZtRobotMovementTCPTransfer::ControllerFrameFormat(),
                             ZtRobotProtocol::kMaxFrameLength, nullptr, judge);
    uint32 cut = 0;
    const auto start = Clock::now();
    size_t offset = 0;
    while (offset < stream.size()) {
        uint32 room = 0;
        uint8* buffer = cutter.NextBuffer(&room);
        const uint32 take = static_cast<uint32>(std::min<size_t>(room, stream.size() - offset));
        std::memcpy(buffer, stream.data() + offset, take);
        offset += take;
        IZtRobotMemoryBlock* frame = nullptr;
        if (cutter.Advance(take, &frame) == CZtTCPFrameCutter::EStep::Frame) {
            frame->Release();
            ++cut;
        }
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (cut != frames)
        std::printf("checks: %u of %u frames cut\n", cut, frames);
    return ns / frames;
}

// The head checks on the receive path, measured on the link's own transfer (connected to
// a bare listener written here, which never answers): every answer is judged against the
// protocol's rules and looked up among the waiting requests.
void RunChecks()
{
    uint16 port = 0;
    const ZtPlatform::SocketHandle listener = ZtPlatform::TcpListenLoopback(0, &port);
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    if (listener == ZtPlatform::kInvalidSocket || !ZtCreateRobotMemoryBlockPool(pool.Put())) {
        std::printf("checks: cannot listen\n");
        return;
    }
    CZtRobotMovementTCPTransfer* transfer = nullptr;
    std::thread acceptor([&] { ZtPlatform::CloseSocket(ZtPlatform::TcpAccept(listener, 5000)); });
    const bool made = CZtRobotMovementTCPTransfer::Create(pool.Get(), kLoopback, port, &transfer);
    acceptor.join();
    if (!made) {
        ZtPlatform::CloseSocket(listener);
        std::printf("checks: cannot open the link\n");
        return;
    }
    // A few requests wait, as under load; the answers cut below are theirs.
    std::vector<CZtRobotRef<CZtRobotMovementTCPRequestData>> waiting;
    for (int i = 0; i < 8; ++i)
        waiting.push_back(CZtRobotRef<CZtRobotMovementTCPRequestData>::Adopt(
            transfer->StartRequest(ZT_CMD_SET, kWriteSubCmd, 1, 8, 60000)));
    const uint32 frames = g_quick ? 200000 : 2000000;
    std::vector<uint8> stream;
    const std::vector<uint8> result(4, 0);
    for (uint32 i = 0; i < frames; ++i) {
        const std::vector<uint8> answer = BuildFrameBytes(MakeProtocolRequest(
            ZT_CMD_SET, kWriteSubCmd, ZT_OPERA_RESPONSE, 1, 8, i % 8, result.data(), uint32(result.size())));
        stream.insert(stream.end(), answer.begin(), answer.end());
    }
    std::vector<double> bare;
    std::vector<double> judged;
    for (int run = 0; run < 5; ++run) {
        bare.push_back(CutNanosecondsPerFrame(pool.Get(), nullptr, stream, frames));
        judged.push_back(CutNanosecondsPerFrame(pool.Get(), transfer, stream, frames));
    }
    const double bareMedian = Percentile(bare, 0.5);
    const double judgedMedian = Percentile(judged, 0.5);
    std::printf("checks     cutting a 28-byte answer: %.0f ns with the head checks, %.0f ns without\n",
                judgedMedian, bareMedian);
    std::printf("           cost of the checks: %.0f ns per frame (target < 2000 ns), median of 5\n",
                judgedMedian - bareMedian);
    waiting.clear();
    transfer->Release();
    ZtPlatform::CloseSocket(listener);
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
    if (which == "echo-peer") {
        // The bare peer for the figures above, in a child process: its port, then serve until
        // asked to stop.
        ZtPlatform::CatchStopRequests();
        BareEchoPeer peer;
        std::printf("%u\n", static_cast<unsigned>(peer.Port()));
        std::fflush(stdout);
        ZtPlatform::WaitForStopRequest();
        return 0;
    }
    if (which == "requests" || which == "latency" || which == "throughput" || which == "all")
        RunRequests();
    if (which == "reports" || which == "all")
        RunReports();
    if (which == "memory" || which == "all")
        RunMemory();
    if (which == "checks" || which == "all")
        RunChecks();
#if defined(ZTROBOT_SIM_PROGRAM)
    if (which == "burst" || which == "all")
        RunBurst();
#endif
    return 0;
}
