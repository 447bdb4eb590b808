#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
// Process-wide facade state. Init and Destroy change it from one thread at start-up and
// shut-down; PrintLog only reads the logger pointer (atomic, so readers on other threads see
// a whole value) and must not overlap the Destroy that ends the logger.
std::atomic<IZtRobotLogger*> g_logger{nullptr};
void* g_library = nullptr;
std::atomic<int32> g_initCount{0};
std::atomic<int> g_folder{eZtRobotLogFolderProgram};
std::string g_directory; // set and read on the thread that calls Init

// The host's reader: a pair made once per SetLineReader and never freed, so that a
// PrintLog still holding an earlier pair can finish with it.
struct SLineReader
{
    ZtRobotLogLineReader Read;
    void* Context;
};
std::atomic<const SLineReader*> g_reader{nullptr};
std::atomic<int> g_readerLevel{-1};

constexpr size_t LineBufferSize = 1024; // 1023 characters and the terminating zero
} // namespace

namespace ZtRobotLogUtils {

int Init()
{
    if (g_logger.load() != nullptr) {
        g_initCount.fetch_add(1);
        return 0;
    }
    if (g_library == nullptr) {
        g_library = ZtPlatform::LoadDynamicLibrary(ZtPlatform::DynamicLibraryFileName("ZtRobotLog").c_str());
        if (g_library == nullptr)
            return -1;
    }
    IZtRobotLogger* logger = nullptr;
    int result = -1;
    const int folder = g_folder.load();
    // The newest entry point the library has: an older logger knows fewer of the choices.
    if (auto createAt = reinterpret_cast<ZtCreateRobotLoggerAtFunc>(
            ZtPlatform::FindDynamicSymbol(g_library, "ZtCreateRobotLoggerAt"))) {
        result = createAt(folder, g_directory.c_str(), &logger);
    } else if (auto createIn = folder == eZtRobotLogFolderProgram
                                   ? nullptr
                                   : reinterpret_cast<ZtCreateRobotLoggerInFunc>(
                                         ZtPlatform::FindDynamicSymbol(g_library, "ZtCreateRobotLoggerIn"))) {
        result = createIn(folder, &logger);
    } else {
        auto create = reinterpret_cast<ZtCreateRobotLoggerFunc>(
            ZtPlatform::FindDynamicSymbol(g_library, "ZtCreateRobotLogger"));
        if (create == nullptr)
            return -1;
        result = create(&logger);
    }
    if (result != 0)
        return result;
    if (logger == nullptr)
        return -1;
    g_logger.store(logger);
    g_initCount.fetch_add(1);
    return 0;
}

void SetLogParam(int param1, int param2)
{
    if (IZtRobotLogger* logger = g_logger.load())
        logger->SetParam(param1, param2);
}

void PrintLog(int level, const char* format, ...)
{
    IZtRobotLogger* logger = g_logger.load();
    const SLineReader* reader =
        level <= g_readerLevel.load(std::memory_order_relaxed) ? g_reader.load() : nullptr;
    if (logger != nullptr && !logger->IsEnabled(level))
        logger = nullptr;
    if (format == nullptr || (logger == nullptr && reader == nullptr))
        return;
    char line[LineBufferSize] = {};
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer line to 1023 characters and always terminates it.
    const int written = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0)
        return;
    if (logger != nullptr)
        logger->Write(level, line);
    if (reader != nullptr)
        reader->Read(reader->Context, level, line);
}

void Destroy()
{
    if (g_initCount.load() == 0)
        return;
    if (g_initCount.load() == 1) {
        if (IZtRobotLogger* logger = g_logger.exchange(nullptr))
            delete logger;
        if (g_library != nullptr) {
            ZtPlatform::UnloadDynamicLibrary(g_library);
            g_library = nullptr;
        }
    }
    g_initCount.fetch_sub(1);
}

void SetLogFolder(int folder)
{
    g_folder.store(folder);
}

void SetLogDirectory(const char* directory)
{
    g_directory = directory == nullptr ? std::string() : std::string(directory);
}

void SetLineReader(ZtRobotLogLineReader reader, void* context, int highestLevel)
{
    g_readerLevel.store(reader == nullptr ? -1 : highestLevel);
    if (reader == nullptr) {
        g_reader.store(nullptr);
        return;
    }
    // A line being written on another thread may still use the reader it loaded, so none
    // is ever freed, not even at exit (a library thread may log late): each stays in this
    // list, a few bytes per host that sets one.
    static std::mutex keptMutex;
    static auto* kept = new std::vector<std::unique_ptr<SLineReader>>();
    std::lock_guard<std::mutex> lock(keptMutex);
    kept->emplace_back(new SLineReader{reader, context});
    g_reader.store(kept->back().get());
}

void SetLineReaderLevel(int highestLevel)
{
    g_readerLevel.store(highestLevel);
}

} // namespace ZtRobotLogUtils
