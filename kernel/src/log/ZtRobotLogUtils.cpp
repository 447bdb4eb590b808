#include <ZtRobotKernel/ZtRobotLogUtils.h>

#include "ZtPlatform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
// Process-wide facade state. Init and Destroy change it from one thread at start-up and
// shut-down; PrintLog only reads the logger pointer (atomic, so readers on other threads see
// a whole value) and must not overlap the Destroy that ends the logger.
std::atomic<IZtRobotLogger*> g_logger{nullptr};
void* g_library = nullptr;
std::atomic<int32> g_initCount{0};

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
    auto create = reinterpret_cast<ZtCreateRobotLoggerFunc>(
        ZtPlatform::FindDynamicSymbol(g_library, "ZtCreateRobotLogger"));
    if (create == nullptr)
        return -1;
    IZtRobotLogger* logger = nullptr;
    const int result = create(&logger);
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
    if (logger == nullptr || format == nullptr || !logger->IsEnabled(level))
        return;
    char line[LineBufferSize] = {};
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer line to 1023 characters and always terminates it.
    const int written = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0)
        return;
    logger->Write(level, line);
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

} // namespace ZtRobotLogUtils
