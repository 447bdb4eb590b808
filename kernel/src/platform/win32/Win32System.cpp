#include "Win32Text.h"
#include "ZtPlatform.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace ZtPlatform {

namespace {

int64_t CounterFrequency()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<int64_t>(value.QuadPart);
    }();
    return frequency;
}

// The folder part of a path (either separator), without the separator, or "".
std::string DirectoryOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ModulePath(HMODULE module)
{
    // Wide, so a folder named in any script comes back as it is; grown for long paths.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return Win32::WideToUtf8(std::wstring(buffer.data(), length).c_str());
        if (buffer.size() >= 32768)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Folder of the executable or DLL this code was linked into, or "".
std::string ModuleDir()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleDir), &module))
        return std::string();
    return DirectoryOf(ModulePath(module));
}

} // namespace

int64_t MonotonicNanoseconds()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t frequency = CounterFrequency();
    const int64_t ticks = static_cast<int64_t>(now.QuadPart);
    // Split so the multiplication cannot overflow for any uptime.
    return (ticks / frequency) * 1000000000LL + (ticks % frequency) * 1000000000LL / frequency;
}

int64_t CoarseMonotonicNanoseconds()
{
    // The performance counter is cheap on Windows, and one clock keeps both readings comparable.
    return MonotonicNanoseconds();
}

void* AllocatePages(size_t length)
{
    if (length == 0)
        return nullptr;
    return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, size_t)
{
    // The whole reservation goes at once; the length is not asked for.
    if (pages != nullptr)
        VirtualFree(pages, 0, MEM_RELEASE);
}

SZtLocalTimeOfDay LocalTimeOfDay()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond};
}

void SleepMilliseconds(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

namespace {

// Closing the console, log-off and shut-down end the process as soon as the handler returns,
// and the system ends it anyway 5 s after the event: the handler holds on at most this long
// for the program's own stop, which ends the process, handler thread included, when it is
// done. The margin keeps the end the program's own rather than the system's.
constexpr DWORD kStopGraceMilliseconds = 4000;

// Named (see Win32::StopEventName), open to the current user only. Null when it cannot be made.
HANDLE StopRequested()
{
    static const HANDLE event =
        CreateEventW(Win32::UserOnlySecurity(), TRUE, FALSE,
                     Win32::Utf8ToWide(Win32::StopEventName(GetCurrentProcessId())).c_str());
    return event;
}

// Runs on a thread the system starts for the event.
BOOL WINAPI OnConsoleControl(DWORD type)
{
    const HANDLE stop = StopRequested();
    // Without the event the program could not learn of the request: the system's own handling
    // then ends it, as it would without a handler.
    if (stop == nullptr || !SetEvent(stop))
        return FALSE;
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        Sleep(kStopGraceMilliseconds);
    return TRUE;
}

} // namespace

void CatchStopRequests()
{
    StopRequested();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void WaitForStopRequest()
{
    const HANDLE stop = StopRequested();
    if (stop != nullptr) {
        WaitForSingleObject(stop, INFINITE);
        return;
    }
    // No event to wait on: the console's stop requests end the process (see OnConsoleControl).
    for (;;)
        Sleep(INFINITE);
}

namespace {

// The console's output code page before UseUtf8Console changed it; 0 while unchanged. The
// console is shared with the shell that started the program, so it gets its own back.
// Atomic: set once by UseUtf8Console, then taken by whichever comes first, the exit code on
// the exiting thread or RestoreConsoleOnStop on the thread the system starts for the event.
std::atomic<UINT> g_previousOutputCodePage{0};

void RestoreConsoleCodePage()
{
    const UINT previous = g_previousOutputCodePage.exchange(0);
    if (previous != 0)
        SetConsoleOutputCP(previous);
}

// Ctrl+C, Ctrl+Break and the console's closing end a program without a handler of its own
// without running its exit code: the code page goes back first. Returns FALSE, so the
// program's own handler, or the system's, then does what it would have done.
BOOL WINAPI RestoreConsoleOnStop(DWORD)
{
    RestoreConsoleCodePage();
    return FALSE;
}

} // namespace

void UseUtf8Console()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const UINT previous = GetConsoleOutputCP();
        // No console (0), or one that is UTF-8 already: nothing to change or give back.
        if (previous == 0 || previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
            return;
        g_previousOutputCodePage = previous;
        std::atexit(RestoreConsoleCodePage);
        SetConsoleCtrlHandler(RestoreConsoleOnStop, TRUE);
    });
}

std::string EnvironmentVariable(const char* name)
{
    if (name == nullptr)
        return std::string();
    const std::wstring wideName = Win32::Utf8ToWide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), DWORD(value.size()));
        if (length == 0)
            return std::string();
        if (length < value.size())
            return Win32::WideToUtf8(value.data());
        value.resize(length); // too small: length is the size needed, terminator included
    }
}

std::string ExecutablePath()
{
    return ModulePath(nullptr);
}

std::string ExecutableDir()
{
    return DirectoryOf(ExecutablePath());
}

void* LoadDynamicLibrary(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return nullptr;
    const std::string name(fileName);
    if (name.find_first_of("/\\") == std::string::npos) {
        const std::string besideExecutable = ExecutableDir() + "\\" + name;
        if (HMODULE module = LoadLibraryExW(Win32::WidePath(besideExecutable).c_str(), nullptr,
                                            LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
        const std::string moduleDir = ModuleDir();
        if (!moduleDir.empty() && moduleDir != ExecutableDir()) {
            const std::string besideModule = moduleDir + "\\" + name;
            if (HMODULE module = LoadLibraryExW(Win32::WidePath(besideModule).c_str(), nullptr,
                                                LOAD_WITH_ALTERED_SEARCH_PATH))
                return module;
        }
    }
    // The system's safe search: the application's folder and the system folders, never the
    // current folder, where anyone could plant a library of that name.
    return LoadLibraryExW(Win32::WidePath(fileName).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

void* FindDynamicSymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadDynamicLibrary(void* library)
{
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}

bool IsDynamicLibraryLoaded(const std::string& path)
{
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, Win32::WidePath(path).c_str(),
                              &module) &&
           module != nullptr;
}

std::string DynamicLibraryFileName(const char* baseName)
{
    return std::string(baseName) + ".dll";
}

} // namespace ZtPlatform
