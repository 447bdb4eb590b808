#include "ZtPlatform.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ZtPlatform {

int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int64_t CoarseMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void* AllocatePages(size_t length)
{
    if (length == 0)
        return nullptr;
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, size_t length)
{
    if (pages != nullptr)
        munmap(pages, length);
}

SZtLocalTimeOfDay LocalTimeOfDay()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

namespace {
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}
} // namespace

void CatchStopRequests()
{
    // Blocked in this thread and every thread it starts, so only sigwait below sees them.
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStopRequest()
{
    const sigset_t signals = StopSignals();
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
}

std::string EnvironmentVariable(const char* name)
{
    const char* value = name == nullptr ? nullptr : std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Terminals here take the bytes as they come (UTF-8 in every usual locale).
void UseUtf8Console()
{}

std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

namespace {
// The folder part of a path, without the trailing separator, or "" when there is none.
std::string DirectoryOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
} // namespace

std::string ExecutableDir()
{
    return DirectoryOf(ExecutablePath());
}

namespace {
// Folder of the executable or shared library this code was linked into, or "".
std::string ModuleDir()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleDir), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return DirectoryOf(info.dli_fname);
}
} // namespace

void* LoadDynamicLibrary(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return nullptr;
    const std::string name(fileName);
    if (name.find('/') == std::string::npos) {
        const std::string besideExecutable = ExecutableDir() + "/" + name;
        if (void* handle = dlopen(besideExecutable.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        // Looked up by path rather than left to the run path: a sanitizer's dlopen interceptor
        // searches on behalf of its own runtime and would miss our libraries' run paths.
        const std::string moduleDir = ModuleDir();
        if (!moduleDir.empty() && moduleDir != ExecutableDir()) {
            const std::string besideModule = moduleDir + "/" + name;
            if (void* handle = dlopen(besideModule.c_str(), RTLD_NOW | RTLD_LOCAL))
                return handle;
        }
    }
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* FindDynamicSymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void UnloadDynamicLibrary(void* library)
{
    if (library != nullptr)
        dlclose(library);
}

bool IsDynamicLibraryLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

std::string DynamicLibraryFileName(const char* baseName)
{
    return std::string("lib") + baseName + ".so";
}

} // namespace ZtPlatform
