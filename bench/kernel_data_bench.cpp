// Kernel data benchmarks, each printed as a ratio against its baseline measured in the same run:
//   value: an int and a 16-character string value made and released through the process's
//          value pool against std::make_shared of an equivalent std::variant;
//   group: a group of 1,000 entries stored to a paged memory file and loaded back from it
//          through the archive, in MB/s of the stored bytes, against memcpy of those bytes.
// Uses the shared kernel library as a host does.

#include <ZtRobotKernel/ZtRobotArchive.h>
#include <ZtRobotKernel/ZtRobotDataValue.h>
#include <ZtRobotKernel/ZtRobotFile.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// The baseline's value type: std::make_shared sizes its single allocation for the largest
// alternative, so even the int baseline pays for a variant big enough to hold a string or a byte
// vector.
typedef std::variant<std::monostate, bool, char, unsigned char, short, unsigned short, int, unsigned int,
                     float, double, long long, unsigned long long, std::string, std::vector<uint8>>
    Variant;

// Sixteen characters plus the terminator; the same text is the value of both string benchmarks and
// of every fourth entry in the group.
const char kText[] = "index finger 042";
constexpr int kGroupEntries = 1000;
constexpr int64 kPageSize = 64 * 1024;

// Makes one int value through the kernel and releases it per iteration; ++i gives a new value each
// time, as the shared_ptr baseline does.
void BM_PoolInt(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        IZtRobotDataValue* value = nullptr;
        // A nonzero result counts as failure: the run is marked in error and stops, so the
        // reporter drops it and no int ratio is printed.
        if (ZtCreateRobotIntData(++i, &value) != 0) {
            state.SkipWithError("no value");
            break;
        }
        // Reading the value back keeps the creation from being optimised away and makes both sides
        // touch the stored int.
        benchmark::DoNotOptimize(value->GetInt(nullptr));
        value->Release();
    }
}

void BM_SharedInt(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // make_shared places the control block and the variant in one allocation, freed when value
        // leaves scope at the end of the iteration.
        std::shared_ptr<Variant> value = std::make_shared<Variant>(++i);
        benchmark::DoNotOptimize(std::get<int>(*value));
    }
}

void BM_PoolString(benchmark::State& state)
{
    for (auto _ : state) {
        IZtRobotDataValue* value = nullptr;
        if (ZtCreateRobotStringData(kText, &value) != 0) {
            state.SkipWithError("no value");
            break;
        }
        // Both null arguments ask only for the text; the pointer goes to DoNotOptimize, as does
        // the baseline's data().
        benchmark::DoNotOptimize(value->GetString(nullptr, nullptr));
        value->Release();
    }
}

void BM_SharedString(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<Variant> value = std::make_shared<Variant>(std::string(kText));
        benchmark::DoNotOptimize(std::get<std::string>(*value).data());
    }
}

// A group with a mix of the types a hand pose record uses.
IZtRobotDataValueGroup* MakeGroup()
{
    // Builds 1,000 entries; the group returned is owned by the caller, who releases it.
    IZtRobotDataValueGroup* group = nullptr;
    ZtCreateRobotValueDataGroup(&group);
    char name[32];
    for (int i = 0; i < kGroupEntries; ++i) {
        // Zero-padded to four digits, so entry0000 to entry0999 are all distinct and the same
        // length.
        std::snprintf(name, sizeof name, "entry%04d", i);
        // i % 4 spreads the entries evenly: 250 each of int, double, string and unsigned short.
        switch (i % 4) {
        case 0:
            group->SetInt(name, i);
            break;
        case 1:
            group->SetDouble(name, i * 0.5);
            break;
        case 2:
            group->SetString(name, kText);
            break;
        default:
            group->SetUShort(name, static_cast<unsigned short>(i));
            break;
        }
    }
    return group;
}

// Stores the group through an archive into a new memory file and returns a copy of the file's
// bytes, or an empty vector when Serialize reports failure.
std::vector<uint8> Store(IZtRobotDataValueGroup* group)
{
    IZtRobotMemFile* file = nullptr;
    IZtRobotArchive* archive = nullptr;
    ZtCreateRobotMemFile(&file);
    ZtCreateRobotArchive(&archive);
    file->Create(kPageSize);
    archive->Attach(file, true);
    const bool stored = dynamic_cast<IZtRobotSerialize*>(group)->Serialize(archive);
    archive->Release();
    int64 size = 0;
    // The first call passes a null buffer and is used only for the size; the second copies that
    // many bytes into the vector.
    file->GetData(nullptr, &size);
    std::vector<uint8> bytes(static_cast<size_t>(size));
    file->GetData(bytes.data(), &size);
    file->Release();
    return stored ? bytes : std::vector<uint8>();
}

void BM_GroupStoreLoad(benchmark::State& state)
{
    IZtRobotDataValueGroup* group = MakeGroup();
    // One store before the loop checks that storing works and gives the byte count used for the
    // throughput figures.
    std::vector<uint8> bytes = Store(group);
    if (bytes.empty()) {
        state.SkipWithError("store failed");
        group->Release();
        return;
    }
    for (auto _ : state) {
        // Each iteration stores afresh, so the timed work is one full store and one full load.
        std::vector<uint8> stored = Store(group);
        IZtRobotMemFile* file = nullptr;
        IZtRobotArchive* archive = nullptr;
        IZtRobotDataValueGroup* loaded = nullptr;
        ZtCreateRobotMemFile(&file);
        ZtCreateRobotArchive(&archive);
        ZtCreateRobotValueDataGroup(&loaded);
        file->Attach(stored.data(), static_cast<int64>(stored.size()), false);
        // Serialize is the same call Store makes; here the archive is attached with false where
        // Store passes true, and the new group is filled from the stored bytes.
        archive->Attach(file, false);
        if (!dynamic_cast<IZtRobotSerialize*>(loaded)->Serialize(archive))
            state.SkipWithError("load failed");
        archive->Release();
        file->Release();
        loaded->Release();
    }
    // Each iteration moves the bytes twice: once stored, once loaded.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()) * 2);
    // The stored size of one group, shown in the table beside the rate.
    state.counters["bytes"] = static_cast<double>(bytes.size());
    group->Release();
}

void BM_GroupMemcpy(benchmark::State& state)
{
    IZtRobotDataValueGroup* group = MakeGroup();
    const std::vector<uint8> bytes = Store(group);
    group->Release();
    // Two buffers, so the bytes are copied out and back: the same two passes that store+load
    // counts.
    std::vector<uint8> middle(bytes.size());
    std::vector<uint8> back(bytes.size());
    for (auto _ : state) {
        std::memcpy(middle.data(), bytes.data(), bytes.size());
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::ClobberMemory();
        std::memcpy(back.data(), middle.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()) * 2);
}

// Keeps every run's CPU time per iteration (other work on the machine inflates wall time)
// and throughput by name, to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // CPU time per iteration in the run's unit, nanoseconds here because no unit is set,
            // matching the ns in the ratio lines.
            timesNs[run.benchmark_name()] = run.GetAdjustedCPUTime();
            // Present only for runs that called SetBytesProcessed: the two group benchmarks.
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                bytesPerSecond[run.benchmark_name()] = rate->second;
        }
    }
    std::map<std::string, double> timesNs;
    std::map<std::string, double> bytesPerSecond;
};

} // namespace

int main(int argc, char** argv)
{
    // These names are the keys the reporter's maps are searched with below.
    benchmark::RegisterBenchmark("pool_int", BM_PoolInt);
    benchmark::RegisterBenchmark("shared_int", BM_SharedInt);
    benchmark::RegisterBenchmark("pool_string", BM_PoolString);
    benchmark::RegisterBenchmark("shared_string", BM_SharedString);
    benchmark::RegisterBenchmark("group_store_load", BM_GroupStoreLoad);
    benchmark::RegisterBenchmark("group_memcpy", BM_GroupMemcpy);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nratio = kernel / baseline\n");
    // For example, 20 ns for pool_int against 25 ns for shared_int prints a ratio of 0.80.
    for (const char* kind : {"int", "string"}) {
        const auto pool = reporter.timesNs.find(std::string("pool_") + kind);
        const auto shared = reporter.timesNs.find(std::string("shared_") + kind);
        if (pool != reporter.timesNs.end() && shared != reporter.timesNs.end())
            std::printf("%-6s value: pool %6.1f ns vs make_shared %6.1f ns per make+release  ratio %.2f\n",
                        kind, pool->second, shared->second, pool->second / shared->second);
    }
    const auto group = reporter.bytesPerSecond.find("group_store_load");
    const auto copy = reporter.bytesPerSecond.find("group_memcpy");
    // Printed to four decimals, leaving room for a ratio well below one.
    if (group != reporter.bytesPerSecond.end() && copy != reporter.bytesPerSecond.end())
        std::printf("group of %d: store+load %8.1f MB/s vs memcpy %8.1f MB/s  ratio %.4f\n", kGroupEntries,
                    group->second / 1e6, copy->second / 1e6, group->second / copy->second);
    return 0;
}
