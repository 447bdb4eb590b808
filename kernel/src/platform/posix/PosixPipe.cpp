#include "ZtPlatform.h"
#include "ZtPlatformPipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace ZtPlatform {

namespace {

constexpr int kListenBacklog = 16;
constexpr uint32_t kConnectRetryMilliseconds = 5;

bool IsPrivateFolderOfMine(const std::string& path)
{
    struct stat info = {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// A pipe name becomes one file name in the runtime folder: no separators, no "." or "..".
bool MakeSocketAddress(const char* name, sockaddr_un& address)
{
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    const std::string folder = UserRuntimeDir();
    if (folder.empty())
        return false;
    const std::string path = folder + "/" + name;
    std::memset(&address, 0, sizeof(address));
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int NewStreamSocket()
{
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Server ends of one name made by this process share one listening socket, as the
// instances of one named pipe do; a client goes to whichever instance picks it up first.
constexpr int kMaxInstances = 255;
struct SharedListener
{
    PipeListener listener;
    int instances;
};
std::mutex g_listenersMutex;                       // guards g_listeners
std::map<std::string, SharedListener> g_listeners; // by socket path

} // namespace

std::string UserRuntimeDir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return runtime;
    const std::string fallback = "/tmp/VaRARavov-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // Someone else's folder (or a link planted at that name) must never receive our sockets.
    return IsPrivateFolderOfMine(fallback) ? fallback : std::string();
}

bool PipeListen(const char* name, PipeListener& out)
{
    sockaddr_un address;
    if (!MakeSocketAddress(name, address))
        return false;
    std::lock_guard<std::mutex> guard(g_listenersMutex);
    const auto shared = g_listeners.find(address.sun_path);
    if (shared != g_listeners.end()) {
        if (shared->second.instances >= kMaxInstances)
            return false;
        ++shared->second.instances;
        out = shared->second.listener;
        return true;
    }

    const int listener = NewStreamSocket();
    if (listener < 0)
        return false;
    int bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (bound != 0 && errno == EADDRINUSE) {
        // Only a file nobody answers on may be replaced; a full queue still means a live server.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        bool live = true;
        if (probe >= 0) {
            live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                   errno == EAGAIN;
            close(probe);
        }
        if (!live && unlink(address.sun_path) == 0)
            bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    struct stat info = {};
    if (bound != 0 || chmod(address.sun_path, 0600) != 0 || stat(address.sun_path, &info) != 0 ||
        listen(listener, kListenBacklog) != 0 || fcntl(listener, F_SETFL, O_NONBLOCK) != 0) {
        if (bound == 0)
            unlink(address.sun_path);
        close(listener);
        return false;
    }
    out.handle = listener;
    out.path = address.sun_path;
    out.device = static_cast<uint64_t>(info.st_dev);
    out.inode = static_cast<uint64_t>(info.st_ino);
    g_listeners[out.path] = SharedListener{out, 1};
    return true;
}

PipeHandle PipeAcceptPending(PipeHandle listener)
{
    if (listener == kInvalidPipe)
        return kInvalidPipe;
    int client;
    do {
        client = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    return client < 0 ? kInvalidPipe : client;
}

PipeHandle PipeConnect(const char* name, uint32_t timeoutMilliseconds)
{
    sockaddr_un address;
    if (!MakeSocketAddress(name, address))
        return kInvalidPipe;
    const int64_t deadline = MonotonicNanoseconds() + static_cast<int64_t>(timeoutMilliseconds) * 1000000;
    for (;;) {
        // Non-blocking while connecting: a server whose queue is full answers EAGAIN instead
        // of holding the client past its time-out.
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (client < 0)
            return kInvalidPipe;
        if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            if (fcntl(client, F_SETFL, 0) == 0)
                return client;
            close(client);
            return kInvalidPipe;
        }
        const int error = errno;
        close(client);
        // The server's file may appear at any moment and nothing signals it: retry briefly.
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) ||
            MonotonicNanoseconds() >= deadline)
            return kInvalidPipe;
        SleepMilliseconds(kConnectRetryMilliseconds);
    }
}

int PipeWrite(PipeHandle pipe, const void* data, uint32_t length)
{
    // The count is reported as an int.
    if (pipe == kInvalidPipe || (data == nullptr && length > 0) || length > static_cast<uint32_t>(INT_MAX))
        return -1;
    const char* bytes = static_cast<const char*>(data);
    uint32_t written = 0;
    while (written < length) {
        const ssize_t sent = send(static_cast<int>(pipe), bytes + written, length - written, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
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
    ssize_t received;
    do {
        received = recv(static_cast<int>(pipe), buffer, std::min<uint32_t>(length, INT_MAX), 0);
    } while (received < 0 && errno == EINTR);
    // End of stream means the writer is gone: a broken pipe, not zero bytes.
    return received > 0 ? static_cast<int>(received) : -1;
}

void PipeClose(PipeHandle pipe)
{
    if (pipe != kInvalidPipe)
        close(static_cast<int>(pipe));
}

void PipeCloseListener(PipeListener& listener)
{
    if (listener.handle == kInvalidPipe)
        return;
    std::lock_guard<std::mutex> guard(g_listenersMutex);
    const auto shared = g_listeners.find(listener.path);
    const bool lastInstance = shared == g_listeners.end() || --shared->second.instances == 0;
    if (lastInstance) {
        if (shared != g_listeners.end())
            g_listeners.erase(shared);
        struct stat info = {};
        if (stat(listener.path.c_str(), &info) == 0 &&
            static_cast<uint64_t>(info.st_dev) == listener.device &&
            static_cast<uint64_t>(info.st_ino) == listener.inode)
            unlink(listener.path.c_str());
        close(static_cast<int>(listener.handle));
    }
    listener = PipeListener();
}

} // namespace ZtPlatform
