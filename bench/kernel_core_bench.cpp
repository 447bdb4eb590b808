// Kernel core benchmarks, each printed as a ratio against its baseline measured in the same run:
//   pool:  GetBlock + Release of the random-size pool against malloc + free, for 1 KiB, 32 KiB
//          and 1 MiB, on one thread and on two threads sharing the pool (target: ratio <= 1);
//   clock: a round trip of two threads handing over through alarm clocks (each Stop wakes the
//          other's Wait) against the same round trip on a bare mutex + condition variable
//          (target: ratio <= 1.5; the wake must come from the event, not from a poll).

#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotThread.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

IZtRobotMemoryBlockPool* g_pool = nullptr; // shared by all benchmark threads

void BM_PoolGetRelease(benchmark::State& state)
{
    const uint32 length = static_cast<uint32>(state.range(0));
    for (auto _ : state) {
        IZtRobotMemoryBlock* block = nullptr;
        if (!g_pool->GetBlock(length, &block)) {
            state.SkipWithError("GetBlock failed");
            break;
        }
        uint8* bytes = block->GetBuffer(nullptr);
        bytes[0] = 1;
        benchmark::DoNotOptimize(bytes);
        block->Release();
    }
}

void BM_MallocFree(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        auto* bytes = static_cast<uint8*>(std::malloc(length));
        bytes[0] = 1;
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
    }
}

// Two threads pass the turn back and forth; one iteration is one full round trip.
void BM_BarePingPong(benchmark::State& state)
{
    std::mutex mutex; // guards turn and stop
    std::condition_variable changed;
    int turn = 0; // 0: main thread, 1: partner
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock<std::mutex> guard(mutex);
        for (;;) {
            changed.wait(guard, [&] { return turn == 1 || stop; });
            if (stop)
                return;
            turn = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> guard(mutex);
        turn = 1;
        changed.notify_all();
        changed.wait(guard, [&] { return turn == 0; });
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        stop = true;
        changed.notify_all();
    }
    partner.join();
}

// The same round trip through two alarm clocks: each side re-arms its own clock, then stops
// the other's, which ends the other side's Wait.
void BM_AlarmClockPingPong(benchmark::State& state)
{
    IZtRobotAlarmClock* mainClock = nullptr;
    IZtRobotAlarmClock* partnerClock = nullptr;
    ZtCreateRobotAlarmClock(&mainClock);
    ZtCreateRobotAlarmClock(&partnerClock);
    constexpr uint32 NeverMs = 60000;
    partnerClock->Start(NeverMs);
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;) {
            partnerClock->Wait();
            if (stop.load())
                return;
            partnerClock->Start(NeverMs);
            mainClock->Stop();
        }
    });
    for (auto _ : state) {
        mainClock->Start(NeverMs);
        partnerClock->Stop();
        if (!mainClock->Wait()) {
            state.SkipWithError("the partner never stopped the clock");
            break;
        }
    }
    stop = true;
    partnerClock->Stop();
    partner.join();
    mainClock->Release();
    partnerClock->Release();
}

constexpr int64_t Sizes[] = {1024, 32 * 1024, 1024 * 1024};

// Medians of several runs: the machine is usually shared, and one run can be far off.
void Repeated(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

void RegisterAll()
{
    for (int threads : {1, 2}) {
        for (int64_t size : Sizes) {
            Repeated(benchmark::RegisterBenchmark("pool", BM_PoolGetRelease)->Arg(size)->Threads(threads));
            Repeated(benchmark::RegisterBenchmark("malloc", BM_MallocFree)->Arg(size)->Threads(threads));
        }
    }
    Repeated(benchmark::RegisterBenchmark("bare_ping_pong", BM_BarePingPong)->MinTime(0.2));
    Repeated(benchmark::RegisterBenchmark("clock_ping_pong", BM_AlarmClockPingPong)->MinTime(0.2));
}

// Keeps every run's time per iteration by name, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                timesNs[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    struct Times
    {
        double realNs;
        double cpuNs; // of the main benchmark thread: shows the cost apart from a busy machine
    };
    std::map<std::string, Times> timesNs;
};

} // namespace

int main(int argc, char** argv)
{
    if (!ZtCreateRobotMemoryBlockPool(&g_pool))
        return 1;
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_pool->Release();

    std::printf("\nratio = kernel / baseline (median time per operation)\n");
    bool allMet = true;
    for (int threads : {1, 2}) {
        for (int64_t size : Sizes) {
            const std::string suffix =
                "/" + std::to_string(size) + "/repeats:5/real_time/threads:" + std::to_string(threads);
            const auto pool = reporter.timesNs.find("pool" + suffix);
            const auto base = reporter.timesNs.find("malloc" + suffix);
            if (pool == reporter.timesNs.end() || base == reporter.timesNs.end())
                continue;
            const double ratio = pool->second.realNs / base->second.realNs;
            allMet = allMet && ratio <= 1.0;
            std::printf("pool vs malloc  %7lld B  %d thread%s  real %7.1f vs %7.1f ns  ratio %5.2f"
                        "  | cpu %6.1f vs %6.1f ns  ratio %5.2f  (target <= 1)\n",
                        static_cast<long long>(size), threads, threads == 1 ? " " : "s", pool->second.realNs,
                        base->second.realNs, ratio, pool->second.cpuNs, base->second.cpuNs,
                        pool->second.cpuNs / base->second.cpuNs);
        }
    }
    const auto clock = reporter.timesNs.lower_bound("clock_ping_pong/");
    const auto bare = reporter.timesNs.lower_bound("bare_ping_pong/");
    if (clock != reporter.timesNs.end() && clock->first.rfind("clock_ping_pong/", 0) == 0 &&
        bare != reporter.timesNs.end() && bare->first.rfind("bare_ping_pong/", 0) == 0) {
        const double ratio = clock->second.realNs / bare->second.realNs;
        allMet = allMet && ratio <= 1.5;
        std::printf("clock hand-off vs bare ping-pong  real %8.1f vs %8.1f ns per round trip  ratio %.2f"
                    " (target <= 1.5)\n",
                    clock->second.realNs, bare->second.realNs, ratio);
    }
    std::printf("%s\n", allMet ? "all targets met" : "some targets missed");
    return 0;
}
