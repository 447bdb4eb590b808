#include "Win32Text.h"
#include "ZtPlatform.h"
#include "ZtPlatformPipe.h"

#include <windows.h>

#include <aclapi.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>

namespace ZtPlatform {

namespace {

// Peers form the path of a name as \\.\Pipe\<name>, so the name is the whole last part.
constexpr char kPipeNamespace[] = "\\\\.\\Pipe";
constexpr uint32_t kConnectRetryMilliseconds = 5;
constexpr int kMaxEnds = 255;
// Paths of the pipe namespace are limited to 256 characters.
constexpr size_t kMaxPipePath = 256;
// Room for a message in each direction: with the system's default (0) some systems hold a
// writer until the reader reads, and a writer could then never finish before reading.
constexpr DWORD kPipeBufferBytes = 64 * 1024;
// Clients that may connect and leave again while one instance is being offered.
constexpr int kMaxVanishedClients = 16;

// One server end: the instance that waits for the next client, and its overlapped connect.
struct ServerEnd
{
    std::string path;
    HANDLE waiting = INVALID_HANDLE_VALUE;
    OVERLAPPED connect = {};
    bool clientArrived = false; // the connect finished at once (ERROR_PIPE_CONNECTED)
};

std::mutex g_endsMutex;                 // guards g_endCounts
std::map<std::string, int> g_endCounts; // server ends of this process, by pipe path

// A pipe name is one name in the pipe namespace: no separators, no "." or "..". The path is
// the name alone, so that any peer that knows the name finds it. The namespace is the whole
// machine's, so the protection is by security, not by name: a server's instances are open to
// the creating user alone, its first instance is created exclusively (a name another process
// holds is refused, never joined), remote clients are refused, and a client talks only to a
// server the user owns.
bool MakePipePath(const char* name, std::string& path)
{
    if (name == nullptr || *name == '\0' || std::strpbrk(name, "/\\") != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    path = std::string(kPipeNamespace) + "\\" + name;
    return path.size() <= kMaxPipePath;
}

// Whether the server end a client reached is owned by the current user: the name alone proves
// nothing, since any account may create any name first. Its owner is the user, or the
// machine's administrators or the system, which own what the user's elevated programs and
// services make and which no other account can name as owner.
bool IsOwnServer(HANDLE pipe)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    std::string buffer;
    const PSID user = Win32::CurrentTokenSid(TokenUser, buffer);
    const bool own = owner != nullptr && ((user != nullptr && EqualSid(owner, user)) ||
                                          IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                          IsWellKnownSid(owner, WinLocalSystemSid));
    LocalFree(descriptor);
    return own;
}

// A new instance with its connect started. first: the name must not exist yet, so another
// process's live server is never joined.
bool StartInstance(ServerEnd& end, bool first)
{
    SECURITY_ATTRIBUTES* security = Win32::UserOnlySecurity();
    if (security == nullptr)
        return false;
    const DWORD openMode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    end.waiting =
        CreateNamedPipeW(Win32::Utf8ToWide(end.path).c_str(), openMode,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                         PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0, security);
    if (end.waiting == INVALID_HANDLE_VALUE)
        return false;
    for (int attempt = 0;; ++attempt) {
        ResetEvent(end.connect.hEvent);
        end.clientArrived = false;
        if (ConnectNamedPipe(end.waiting, &end.connect) || GetLastError() == ERROR_PIPE_CONNECTED) {
            end.clientArrived = true;
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING)
            return true;
        // A client that came and went between the instance's creation and the connect: the
        // instance is freed for the next one (a bounded number of times, each a client's visit).
        if (error != ERROR_NO_DATA || attempt == kMaxVanishedClients || !DisconnectNamedPipe(end.waiting))
            break;
    }
    CloseHandle(end.waiting);
    end.waiting = INVALID_HANDLE_VALUE;
    return false;
}

void StopInstance(ServerEnd& end)
{
    if (end.waiting == INVALID_HANDLE_VALUE)
        return;
    // A connect still pending is cancelled, and waited for so the record is free. A client that
    // arrived before the connect was asked for left nothing pending, and nothing would ever
    // signal the wait.
    if (!end.clientArrived) {
        // The connect may have been started on another thread: cancelled by its record, not by
        // the calling thread's requests.
        CancelIoEx(end.waiting, &end.connect);
        DWORD ignored = 0;
        GetOverlappedResult(end.waiting, &end.connect, &ignored, TRUE);
    }
    CloseHandle(end.waiting);
    end.waiting = INVALID_HANDLE_VALUE;
}

ServerEnd* ToEnd(PipeHandle handle)
{
    return reinterpret_cast<ServerEnd*>(handle);
}

HANDLE ToHandle(PipeHandle pipe)
{
    return reinterpret_cast<HANDLE>(pipe);
}

// One overlapped read or write waited for to the end. The count moved, or -1.
int TransferOnce(HANDLE pipe, bool write, void* buffer, DWORD length)
{
    OVERLAPPED operation = {};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (operation.hEvent == nullptr)
        return -1;
    DWORD moved = 0;
    BOOL done = write ? WriteFile(pipe, buffer, length, &moved, &operation)
                      : ReadFile(pipe, buffer, length, &moved, &operation);
    if (!done && GetLastError() == ERROR_IO_PENDING)
        done = GetOverlappedResult(pipe, &operation, &moved, TRUE);
    CloseHandle(operation.hEvent);
    return done ? static_cast<int>(moved) : -1;
}

} // namespace

// Pipes live in the system's pipe namespace, which has no folder of the user's.
std::string UserRuntimeDir()
{
    return kPipeNamespace;
}

bool PipeListen(const char* name, PipeListener& out)
{
    std::string path;
    if (!MakePipePath(name, path))
        return false;
    std::lock_guard<std::mutex> guard(g_endsMutex);
    int& ends = g_endCounts[path];
    if (ends >= kMaxEnds)
        return false;
    ServerEnd* end = new ServerEnd();
    end->path = path;
    end->connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (end->connect.hEvent == nullptr || !StartInstance(*end, ends == 0)) {
        if (end->connect.hEvent != nullptr)
            CloseHandle(end->connect.hEvent);
        delete end;
        if (ends == 0)
            g_endCounts.erase(path);
        return false;
    }
    ++ends;
    out.handle = reinterpret_cast<PipeHandle>(end);
    out.path = path;
    return true;
}

PipeHandle PipeAcceptPending(PipeHandle listener)
{
    if (listener == kInvalidPipe)
        return kInvalidPipe;
    ServerEnd& end = *ToEnd(listener);
    if (end.waiting == INVALID_HANDLE_VALUE && !StartInstance(end, false))
        return kInvalidPipe;
    if (!end.clientArrived) {
        DWORD ignored = 0;
        if (WaitForSingleObject(end.connect.hEvent, 0) != WAIT_OBJECT_0)
            return kInvalidPipe;
        if (!GetOverlappedResult(end.waiting, &end.connect, &ignored, FALSE)) {
            // The client left before it was taken: offer a fresh instance.
            StopInstance(end);
            StartInstance(end, false);
            return kInvalidPipe;
        }
    }
    const HANDLE connected = end.waiting;
    end.waiting = INVALID_HANDLE_VALUE;
    // The next client finds an instance waiting for it.
    StartInstance(end, false);
    return reinterpret_cast<PipeHandle>(connected);
}

PipeHandle PipeConnect(const char* name, uint32_t timeoutMilliseconds)
{
    std::string path;
    if (!MakePipePath(name, path))
        return kInvalidPipe;
    const std::wstring widePath = Win32::Utf8ToWide(path);
    const int64_t deadline = MonotonicNanoseconds() + static_cast<int64_t>(timeoutMilliseconds) * 1000000;
    for (;;) {
        // Identification only: the server may learn who we are but never act as us.
        const HANDLE pipe =
            CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            if (IsOwnServer(pipe))
                return reinterpret_cast<PipeHandle>(pipe);
            // Another account's server under our name: nothing is sent to it.
            CloseHandle(pipe);
            return kInvalidPipe;
        }
        const DWORD error = GetLastError();
        const int64_t left = (deadline - MonotonicNanoseconds()) / 1000000;
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY) || left <= 0)
            return kInvalidPipe;
        // Every instance busy: the system tells when one is free. A name that does not
        // exist yet may appear at any moment and nothing signals it: retry briefly.
        if (error == ERROR_PIPE_BUSY)
            WaitNamedPipeW(widePath.c_str(), static_cast<DWORD>(left));
        else
            SleepMilliseconds(kConnectRetryMilliseconds);
    }
}

int PipeWrite(PipeHandle pipe, const void* data, uint32_t length)
{
    // The count is reported as an int.
    if (pipe == kInvalidPipe || (data == nullptr && length > 0) || length > static_cast<uint32_t>(INT_MAX))
        return -1;
    char* bytes = static_cast<char*>(const_cast<void*>(data));
    uint32_t written = 0;
    while (written < length) {
        const int sent = TransferOnce(ToHandle(pipe), true, bytes + written, length - written);
        if (sent <= 0)
            return -1;
        written += static_cast<uint32_t>(sent);
    }
    return static_cast<int>(written);
}

int PipeRead(PipeHandle pipe, void* buffer, uint32_t length)
{
    if (pipe == kInvalidPipe || buffer == nullptr)
        return -1;
    if (length == 0)
        return 0;
    const DWORD wanted = length > static_cast<uint32_t>(INT_MAX) ? INT_MAX : length;
    for (;;) {
        const int received = TransferOnce(ToHandle(pipe), false, buffer, wanted);
        // A writer that is gone is a broken pipe; an empty write brings nothing and is waited past.
        if (received != 0)
            return received;
    }
}

void PipeClose(PipeHandle pipe)
{
    if (pipe != kInvalidPipe)
        CloseHandle(ToHandle(pipe));
}

void PipeCloseListener(PipeListener& listener)
{
    if (listener.handle == kInvalidPipe)
        return;
    ServerEnd* end = ToEnd(listener.handle);
    StopInstance(*end);
    CloseHandle(end->connect.hEvent);
    {
        std::lock_guard<std::mutex> guard(g_endsMutex);
        const auto count = g_endCounts.find(end->path);
        if (count != g_endCounts.end() && --count->second == 0)
            g_endCounts.erase(count);
    }
    delete end;
    listener = PipeListener();
}

} // namespace ZtPlatform
