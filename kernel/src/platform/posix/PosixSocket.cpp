/*
 * Wraps POSIX TCP sockets behind the platform's SocketHandle calls: a connect with a time limit, a
 * loopback listener with timed accept, timed waits, interrupt-retrying receive and send,
 * keep-alive tuning, and shutdown or close. Every timed wait goes through PollOne. Sockets stay
 * blocking once set up: TcpConnect is non-blocking only during the handshake, and SendAll makes
 * single sends non-blocking through MSG_DONTWAIT. All sockets are close-on-exec, and connected
 * ones have Nagle's delay turned off.
 */
#include "ZtPlatformSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace ZtPlatform {

namespace {

// Changes only O_NONBLOCK, so other status flags survive; false when either fcntl call fails.
bool SetBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0;
}

// Returns poll()'s count (1 ready, 0 timeout, negative error); revents stays 0 when nothing was
// reported, since entry is zeroed.
int PollOne(int fd, short events, uint32_t timeoutMs, short* revents)
{
    pollfd entry{};
    entry.fd = fd;
    entry.events = events;
    // poll() treats a negative limit as no limit, so a value such as 0xFFFFFFFF is clamped to
    // INT_MAX instead of being cast to -1.
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
    int result;
    do {
        // An interrupted poll restarts with the full timeout, so signals can stretch the wait.
        result = poll(&entry, 1, timeout);
    } while (result < 0 && errno == EINTR);
    *revents = entry.revents;
    return result;
}

void SetNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

} // namespace

SocketHandle TcpConnect(const char* ipv4, uint16_t port, uint32_t timeoutMs, int receiveBufferBytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return kInvalidSocket;
    // Set before connect so the size is already in force when the connection is negotiated; zero
    // or less keeps the system default.
    if (receiveBufferBytes > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
    SetNoDelay(fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // No fallback address: 0.0.0.0 would reach the local machine.
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1) {
        close(fd);
        return kInvalidSocket;
    }

    bool connected = false;
    // Non-blocking mode is what lets the wait below honor timeoutMs; if the flag cannot be set,
    // connected stays false and the socket is closed.
    if (SetBlocking(fd, false)) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS || errno == EINTR) {
            short revents = 0;
            if (PollOne(fd, POLLOUT, timeoutMs, &revents) > 0) {
                int error = 0;
                socklen_t length = sizeof(error);
                connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
        }
        SetBlocking(fd, true);
    }
    if (!connected) {
        close(fd);
        return kInvalidSocket;
    }
    return fd;
}

SocketWait WaitReadable(SocketHandle socket, uint32_t timeoutMs)
{
    short revents = 0;
    const int result = PollOne(socket, POLLIN, timeoutMs, &revents);
    if (result < 0)
        return SocketWait::Failed;
    if (result == 0)
        return SocketWait::Timeout;
    if (revents & POLLNVAL)
        return SocketWait::Failed;
    // Data still waiting is read first; the close shows up once it is consumed.
    if (revents & POLLIN)
        return SocketWait::Ready;
    // Hang-up or error with nothing left to read both count as Closed.
    return SocketWait::Closed;
}

bool WaitWritable(SocketHandle socket, uint32_t timeoutMs)
{
    short revents = 0;
    // False on timeout, on poll error, and when only hang-up or error flags come back.
    return PollOne(socket, POLLOUT, timeoutMs, &revents) > 0 && (revents & POLLOUT) != 0;
}

int ReadableBytes(SocketHandle socket)
{
    int available = 0;
    if (ioctl(socket, FIONREAD, &available) != 0)
        return -1;
    return available;
}

int Receive(SocketHandle socket, void* buffer, uint32_t length)
{
    ssize_t result;
    do {
        // 0 when the peer closed, negative on error.
        result = recv(socket, buffer, length, 0);
    } while (result < 0 && errno == EINTR);
    return static_cast<int>(result);
}

int ReceiveWaiting(SocketHandle socket, void* buffer, uint32_t length)
{
    // A blocking recv() ends with 0 when shutdown() runs on the socket in another thread.
    return Receive(socket, buffer, length);
}

int Send(SocketHandle socket, const void* data, uint32_t length)
{
    ssize_t result;
    do {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
        result = send(socket, data, length, MSG_NOSIGNAL);
    } while (result < 0 && errno == EINTR);
    return static_cast<int>(result);
}

bool SendAll(SocketHandle socket, const void* data, uint32_t length, uint32_t timeoutMs)
{
    const uint8_t* next = static_cast<const uint8_t*>(data);
    // Partial sends move next forward and shrink length, e.g. 10000 bytes taken as 6000 then 4000.
    // timeoutMs bounds each wait for room, not the whole transfer.
    while (length > 0) {
        // Try first and wait for room only when the socket has none: the common case
        // costs one system call.
        ssize_t sent;
        do {
            sent = send(socket, next, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable(socket, timeoutMs))
                return false;
            continue;
        }
        // A zero-byte send with data left would loop forever, so it fails like an error.
        if (sent <= 0)
            return false;
        next += sent;
        length -= static_cast<uint32_t>(sent);
    }
    return true;
}

void SetKeepAlive(SocketHandle socket, const SZtKeepAlive& settings)
{
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    // The system counts keep-alive timers in whole seconds.
    const int idle = static_cast<int>(settings.IdleMs / 1000 > 0 ? settings.IdleMs / 1000 : 1);
    // Truncated to whole seconds and floored at 1: 1500 ms gives 1 s, 500 ms gives 1 s rather than
    // 0; Probes below 1 becomes 1.
    const int interval = static_cast<int>(settings.IntervalMs / 1000 > 0 ? settings.IntervalMs / 1000 : 1);
    const int probes = static_cast<int>(settings.Probes > 0 ? settings.Probes : 1);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes));
#ifdef TCP_USER_TIMEOUT
    // Unlike the keep-alive timers, this one is passed in milliseconds as given.
    const unsigned int unacknowledged = settings.UnacknowledgedMs;
    setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof(unacknowledged));
#endif
}

void ShutdownSocket(SocketHandle socket)
{
    // Wakes blocked threads but keeps the descriptor; CloseSocket is still needed to release it.
    if (socket != kInvalidSocket)
        shutdown(socket, SHUT_RDWR);
}

void CloseSocket(SocketHandle socket)
{
    if (socket != kInvalidSocket)
        close(socket);
}

SocketHandle TcpListenLoopback(uint16_t port, uint16_t* boundPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return kInvalidSocket;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname reports the one taken.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return kInvalidSocket;
    }
    if (boundPort != nullptr)
        *boundPort = ntohs(address.sin_port);
    return fd;
}

SocketHandle TcpAccept(SocketHandle listener, uint32_t timeoutMs)
{
    short revents = 0;
    // Timeout, poll error and readiness other than a pending connection all give kInvalidSocket.
    if (PollOne(listener, POLLIN, timeoutMs, &revents) <= 0 || (revents & POLLIN) == 0)
        return kInvalidSocket;
    int fd;
    do {
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return kInvalidSocket;
    SetNoDelay(fd);
    return fd;
}

} // namespace ZtPlatform
