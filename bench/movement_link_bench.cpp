// Measures the controller link against the in-process simulator on loopback and prints
// each figure next to the limit measured in the same run:
//   latency     p50/p99 of a waiting 18-byte write vs a raw blocking TCP ping-pong of the
//               same frames with a receive-thread hand-off (target: p50 within 1.5x)
//   throughput  waiting writes per second from 1, 2 and 4 threads vs the raw ping-pong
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

double RawMedianMicroseconds(uint16 port, int samples, double* p99)
{
    RawPingPong raw(port);
    if (!raw.Ok())
        return 0;
    std::vector<double> times;
    for (int i = 0; i < samples + samples / 10; ++i) {
        const auto start = Clock::now();
        raw.RoundTrip(static_cast<uint32>(i));
        if (i >= samples / 10)
            times.push_back(Microseconds(Clock::now() - start));
    }
    if (p99 != nullptr)
        *p99 = Percentile(times, 0.99);
    return Percentile(times, 0.5);
}

void RunLatency()
{
    Link link;
    if (!link.Open()) {
        std::printf("latency: cannot open the link\n");
        return;
    }
    const int samples = g_quick ? 500 : 5000;
    double rawP99 = 0;
    const double rawP50 = RawMedianMicroseconds(link.simulator.Port(), samples, &rawP99);

    std::vector<double> times;
    int failures = 0;
    for (int i = 0; i < samples + samples / 10; ++i) {
        const auto start = Clock::now();
        failures += link.Write() != 0 ? 1 : 0;
        if (i >= samples / 10)
            times.push_back(Microseconds(Clock::now() - start));
    }
    const double p50 = Percentile(times, 0.5);
    const double p99 = Percentile(times, 0.99);
    std::printf("latency    waiting 18-byte write: p50 %.1f us, p99 %.1f us (%d failures)\n", p50, p99,
                failures);
    std::printf("           raw ping-pong limit:   p50 %.1f us, p99 %.1f us\n", rawP50, rawP99);
    std::printf("           ratio p50 %.2fx (target <= 1.5x), p99 %.2fx\n", p50 / rawP50, p99 / rawP99);
}

void RunThroughput()
{
    Link link;
    if (!link.Open()) {
        std::printf("throughput: cannot open the link\n");
        return;
    }
    const auto period = std::chrono::milliseconds(g_quick ? 300 : 2000);
    const double rawP50 = RawMedianMicroseconds(link.simulator.Port(), g_quick ? 300 : 3000, nullptr);
    const double rawRate = 1e6 / rawP50;
    for (int threads : {1, 2, 4}) {
        std::atomic<uint64> done{0};
        std::atomic<uint64> failed{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        const auto start = Clock::now();
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                while (!stop.load()) {
                    if (link.Write() == 0)
                        done.fetch_add(1);
                    else
                        failed.fetch_add(1);
                }
            });
        }
        std::this_thread::sleep_for(period);
        stop.store(true);
        for (std::thread& worker : workers)
            worker.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double rate = done.load() / seconds;
        std::printf(
            "throughput %d thread(s): %.0f requests/s (%llu failed), %.2fx the raw single ping-pong rate "
            "(%.0f/s)\n",
            threads, rate, static_cast<unsigned long long>(failed.load()), rate / rawRate, rawRate);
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
