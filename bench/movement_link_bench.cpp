// Measures the controller link on loopback (against the simulator and bare peers) and prints
// each figure next to the limit measured in the same run:
//   latency     p50/p99 of a waiting 18-byte write through the SDK to the simulator program,
//               in the same run as the limits: (a) a raw blocking ping-pong with a bare echo
//               peer written here, (b) the same with the answer handed from a receive
//               thread to the caller, (c) the raw clients against the simulator program;
//               the ratios' median and spread over 3 runs (targets: simulator vs bare echo
//               p50 <= 1.15x, end to end vs (b) p50 <= 1.2x and p99 <= 1.3x)
//   throughput  waiting writes per second from 1 and 4 threads vs the raw ping-pong (a)
//               (targets 0.6x and 1.0x)
//   reports     receive-thread CPU for 1 kHz reports of 42 joints (target: under 5% of a
//               core) and the most reports per second the link takes
//   memory      resident memory before and after 1,000,000 non-waiting writes and many
//               waiting ones that time out, against a sub-command never answered
//   checks      what judging every frame head costs the receive path: cutting answers to
//               waiting requests with the link's own head checks against cutting them with
//               none (target: under 2 us per frame)
//   burst       resident memory around 200 one-way frames of distinct sizes from 1 to 14 MiB
//               (1.4 GiB, from the simulator program): the peak against the largest frame,
//               and how soon it falls back within 2x of the start-up figure (target: 70 s)
// Usage: movement_link_bench [latency|throughput|reports|memory|checks|burst|all] [--quick]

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

struct Timings
{
    double p50 = 0;
    double p99 = 0;
};

template <class RoundTrip> Timings Time(int samples, RoundTrip roundTrip)
{
    std::vector<double> times;
    for (int i = 0; i < samples + samples / 10; ++i) {
        const auto start = Clock::now();
        roundTrip(static_cast<uint32>(i));
        if (i >= samples / 10)
            times.push_back(Microseconds(Clock::now() - start));
    }
    return {Percentile(times, 0.5), Percentile(times, 0.99)};
}

Timings RawBlocking(uint16 port, int samples)
{
    RawBlockingClient raw(port);
    if (!raw.Ok())
        return {};
    return Time(samples, [&](uint32 seq) { raw.RoundTrip(seq); });
}

Timings RawHandOff(uint16 port, int samples)
{
    RawPingPong raw(port);
    if (!raw.Ok())
        return {};
    return Time(samples, [&](uint32 seq) { raw.RoundTrip(seq); });
}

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

struct LatencyRun
{
    Timings bareBlocking;   // (a)
    Timings bareHandOff;    // (b)
    Timings threadBlocking; // (a) and (b) with the bare peer on a thread of this process
    Timings threadHandOff;
    Timings simBlocking; // (c)
    Timings simHandOff;  // (c) with the hand-off
    Timings sdk;         // the SDK, end to end
};

void PrintRatio(const char* what, std::vector<double> ratios, double target)
{
    std::sort(ratios.begin(), ratios.end());
    std::printf("  %-46s median %.2fx (runs %.2f..%.2f)%s", what, ratios[ratios.size() / 2], ratios.front(),
                ratios.back(), target > 0 ? "" : "\n");
    if (target > 0)
        std::printf(", target <= %.2fx\n", target);
}

// The same 18-byte write, in the same run, against: (a) the bare echo peer from a raw
// blocking client, (b) the same with the answer handed from a receive thread to the caller
// (the SDK's design), (c) the simulator program from the same raw clients, and the SDK
// against the simulator program. Three runs; the ratios' median and spread.
void RunLatency()
{
    BareEchoProcess bare;
    BareEchoPeer sameProcess;
    SimulatorPeer simulator;
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    CZtRobotRef<CZtRobotMovementTCPExecutor> executor;
    if (bare.Port() == 0 || !simulator.Start() || !ZtCreateRobotMemoryBlockPool(pool.Put()) ||
        !CZtRobotMovementTCPExecutor::Create(pool.Get(), kLoopback, simulator.Port(), executor.Put())) {
        std::printf("latency: cannot open the peers\n");
        return;
    }
    const int samples = g_quick ? 500 : 5000;
    static const std::vector<uint8> payload(kPayloadLength, 0x5A);
    int failures = 0;
    std::vector<LatencyRun> runs(3);
    for (LatencyRun& run : runs) {
        run.bareBlocking = RawBlocking(bare.Port(), samples);
        run.bareHandOff = RawHandOff(bare.Port(), samples);
        run.threadBlocking = RawBlocking(sameProcess.Port(), samples);
        run.threadHandOff = RawHandOff(sameProcess.Port(), samples);
        run.simBlocking = RawBlocking(simulator.Port(), samples);
        run.simHandOff = RawHandOff(simulator.Port(), samples);
        run.sdk = Time(samples, [&](uint32) {
            failures += executor->SetData(kWriteSubCmd, 1, 8, payload.data(), kPayloadLength, 1) != 0 ? 1 : 0;
        });
    }
    const LatencyRun& last = runs.back();
    std::printf(
        "latency    18-byte write and its answer, p50/p99 in us (last of 3 runs; load average %.2f)\n",
        LoadAverage());
    std::printf("  (a) raw blocking vs bare echo:            %7.1f %8.1f%s\n", last.bareBlocking.p50,
                last.bareBlocking.p99, bare.OwnProcess() ? " (peer in a process of its own)" : "");
    std::printf("  (b) raw hand-off vs bare echo:            %7.1f %8.1f\n", last.bareHandOff.p50,
                last.bareHandOff.p99);
    std::printf("      the same peer on a thread of this process, (a) %.1f %.1f, (b) %.1f %.1f\n",
                last.threadBlocking.p50, last.threadBlocking.p99, last.threadHandOff.p50,
                last.threadHandOff.p99);
    std::printf("  (c) raw blocking vs simulator program:    %7.1f %8.1f\n", last.simBlocking.p50,
                last.simBlocking.p99);
    std::printf("      raw hand-off vs simulator program:    %7.1f %8.1f\n", last.simHandOff.p50,
                last.simHandOff.p99);
    std::printf("  SDK vs simulator program:                 %7.1f %8.1f (%d failures)\n", last.sdk.p50,
                last.sdk.p99, failures);
    auto ratios = [&](auto pick) {
        std::vector<double> values;
        for (const LatencyRun& run : runs)
            values.push_back(pick(run));
        return values;
    };
    PrintRatio("simulator vs bare echo, p50 (c)/(a)",
               ratios([](const LatencyRun& r) { return r.simBlocking.p50 / r.bareBlocking.p50; }), 1.15);
    PrintRatio("SDK vs raw hand-off on the simulator, p50",
               ratios([](const LatencyRun& r) { return r.sdk.p50 / r.simHandOff.p50; }), 0);
    PrintRatio("end to end vs (b), p50",
               ratios([](const LatencyRun& r) { return r.sdk.p50 / r.bareHandOff.p50; }), 1.2);
    PrintRatio("end to end vs (b), p99",
               ratios([](const LatencyRun& r) { return r.sdk.p99 / r.bareHandOff.p99; }), 1.3);
    PrintRatio("end to end vs (a), p50",
               ratios([](const LatencyRun& r) { return r.sdk.p50 / r.bareBlocking.p50; }), 0);
}

// Waiting writes per second from 1, 2 and 4 threads through the SDK to the simulator
// program, against the rate of the raw blocking ping-pong with the bare echo peer (a).
void RunThroughput()
{
    BareEchoProcess bare;
    SimulatorPeer simulator;
    CZtRobotRef<IZtRobotMemoryBlockPool> pool;
    CZtRobotRef<CZtRobotMovementTCPExecutor> executor;
    if (bare.Port() == 0 || !simulator.Start() || !ZtCreateRobotMemoryBlockPool(pool.Put()) ||
        !CZtRobotMovementTCPExecutor::Create(pool.Get(), kLoopback, simulator.Port(), executor.Put())) {
        std::printf("throughput: cannot open the peers\n");
        return;
    }
    static const std::vector<uint8> payload(kPayloadLength, 0x5A);
    const auto period = std::chrono::milliseconds(g_quick ? 300 : 2000);
    std::printf("throughput (load average %.2f)\n", LoadAverage());
    for (int threads : {1, 4}) {
        std::vector<double> ratios;
        double lastRate = 0;
        double lastRaw = 0;
        for (int run = 0; run < 3; ++run) {
            const double rawRate = 1e6 / RawBlocking(bare.Port(), g_quick ? 300 : 3000).p50;
            std::atomic<uint64> done{0};
            std::atomic<bool> stop{false};
            std::vector<std::thread> workers;
            const auto start = Clock::now();
            for (int t = 0; t < threads; ++t) {
                workers.emplace_back([&] {
                    while (!stop.load()) {
                        if (executor->SetData(kWriteSubCmd, 1, 8, payload.data(), kPayloadLength, 1) == 0)
                            done.fetch_add(1);
                    }
                });
            }
            std::this_thread::sleep_for(period);
            stop.store(true);
            for (std::thread& worker : workers)
                worker.join();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            lastRate = done.load() / seconds;
            lastRaw = rawRate;
            ratios.push_back(lastRate / rawRate);
        }
        std::printf("  %d thread(s): %.0f requests/s against raw ping-pong (a) %.0f/s\n", threads, lastRate,
                    lastRaw);
        PrintRatio(threads == 1 ? "1 thread vs (a)" : "4 threads vs (a)", ratios, 0);
        std::printf("    target >= %.1fx\n", threads == 1 ? 0.6 : 1.0);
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
void RunBurst()
{
    const int frames = g_quick ? 20 : 200;
    constexpr double kLargestFrameMiB = 14.0;
    constexpr int kSettleLimitSeconds = 70;
    ZtRobotTestSupport::CZtChildProcess program(ZTROBOT_SIM_PROGRAM,
                                                {"--port", "0", "--frame-burst", std::to_string(frames)});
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
    while (afterMiB > 2 * startMiB &&
           Clock::now() - settleStart < std::chrono::seconds(kSettleLimitSeconds)) {
        pool->Recycle();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        afterMiB = ResidentKiB() / 1024.0;
    }
    const double settleSeconds = std::chrono::duration<double>(Clock::now() - settleStart).count();
    std::printf("burst      %llu of %d frames, %.0f MiB in %.1f s\n"
                "           resident: start %.1f MiB, peak %.1f MiB = start + %.1fx the largest frame "
                "(target: a small multiple, <= 3x)\n"
                "           after: %.1f MiB in %.1f s (target: <= 2x start = %.1f MiB within %d s)\n",
                static_cast<unsigned long long>(stats.Get(CZtRobotLinkStats::FramesIn)), frames,
                bytes / 1048576.0, burstSeconds, startMiB, peakMiB, (peakMiB - startMiB) / kLargestFrameMiB,
                afterMiB, settleSeconds, 2 * startMiB, kSettleLimitSeconds);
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
    if (which == "latency" || which == "all")
        RunLatency();
    if (which == "throughput" || which == "all")
        RunThroughput();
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
