#include "ZtPlatformSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After winsock2.h, whose types it uses.
#include <mstcpip.h>

#include <climits>
#include <mutex>

namespace ZtPlatform {

namespace {

// Winsock must be started before the first socket; it is never stopped, as sockets may
// live until the process ends.
bool StartWinsock()
{
    static std::once_flag started;
    static bool ready = false;
    std::call_once(started, [] {
        WSADATA data;
        ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ready;
}

SOCKET ToSocket(SocketHandle handle)
{
    return static_cast<SOCKET>(handle);
}

SocketHandle FromSocket(SOCKET socket)
{
    return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(socket);
}

timeval ToTimeval(uint32_t timeoutMs)
{
    timeval limit;
    limit.tv_sec = static_cast<long>(timeoutMs / 1000);
    limit.tv_usec = static_cast<long>(timeoutMs % 1000) * 1000L;
    return limit;
}

// select() on one socket: >0 something happened, 0 time-out, <0 failure. *failed: the
// socket is in the exception set (for a connecting socket: the connect failed).
int SelectOne(SOCKET socket, bool forWrite, uint32_t timeoutMs, bool* failed)
{
    fd_set ready;
    fd_set errors;
    FD_ZERO(&ready);
    FD_ZERO(&errors);
    FD_SET(socket, &ready);
    FD_SET(socket, &errors);
    timeval limit = ToTimeval(timeoutMs);
    const int result = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &errors, &limit);
    *failed = result > 0 && FD_ISSET(socket, &errors) != 0;
    return result;
}

void SetNoDelay(SOCKET socket)
{
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

#ifdef WSA_FLAG_NO_HANDLE_INHERIT
constexpr DWORD kNoHandleInherit = WSA_FLAG_NO_HANDLE_INHERIT;
#else
constexpr DWORD kNoHandleInherit = 0x80;
#endif

SOCKET NewTcpSocket()
{
    if (!StartWinsock())
        return INVALID_SOCKET;
    // Child processes must not keep our connections open: made uninheritable at creation, so a
    // process another thread starts meanwhile cannot catch it. Systems before Windows 7 SP1 do
    // not know the flag; there the handle is changed right after.
    SOCKET socket =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | kNoHandleInherit);
    if (socket == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (socket != INVALID_SOCKET)
            SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    }
    return socket;
}

bool SetBlocking(SOCKET socket, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// Socket options of Windows 10 that the cross compiler's headers do not name (values from
// the system's ws2ipdef.h).
#ifndef TCP_KEEPCNT
constexpr int TCP_KEEPCNT = 16;
#endif
#ifndef TCP_MAXRT
constexpr int TCP_MAXRT = 5;
#endif

} // namespace

SocketHandle TcpConnect(const char* ipv4, uint16_t port, uint32_t timeoutMs, int receiveBufferBytes)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!StartWinsock() || ipv4 == nullptr || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1)
        return kInvalidSocket;
    const SOCKET socket = NewTcpSocket();
    if (socket == INVALID_SOCKET)
        return kInvalidSocket;
    if (receiveBufferBytes > 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBufferBytes),
                   sizeof(receiveBufferBytes));
    SetNoDelay(socket);

    bool connected = false;
    if (SetBlocking(socket, false)) {
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            // A refused connect shows in the exception set, a successful one in the write set.
            bool failed = false;
            if (SelectOne(socket, true, timeoutMs, &failed) > 0 && !failed) {
                int error = 0;
                int length = sizeof(error);
                connected =
                    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
                    error == 0;
            }
        }
        connected = SetBlocking(socket, true) && connected;
    }
    if (!connected) {
        closesocket(socket);
        return kInvalidSocket;
    }
    return FromSocket(socket);
}

SocketWait WaitReadable(SocketHandle socket, uint32_t timeoutMs)
{
    if (socket == kInvalidSocket)
        return SocketWait::Failed;
    bool failed = false;
    const int result = SelectOne(ToSocket(socket), false, timeoutMs, &failed);
    if (result < 0)
        return SocketWait::Failed;
    if (result == 0)
        return SocketWait::Timeout;
    // Readable covers waiting bytes and the peer's close alike; the close shows up as a
    // read of nothing once the bytes are consumed, as on the other systems.
    return SocketWait::Ready;
}

bool WaitWritable(SocketHandle socket, uint32_t timeoutMs)
{
    bool failed = false;
    return socket != kInvalidSocket && SelectOne(ToSocket(socket), true, timeoutMs, &failed) > 0 && !failed;
}

int ReadableBytes(SocketHandle socket)
{
    u_long available = 0;
    if (ioctlsocket(ToSocket(socket), FIONREAD, &available) != 0)
        return -1;
    return available > static_cast<u_long>(INT_MAX) ? INT_MAX : static_cast<int>(available);
}

int Receive(SocketHandle socket, void* buffer, uint32_t length)
{
    const int capped = length > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    const int result = recv(ToSocket(socket), static_cast<char*>(buffer), capped, 0);
    return result == SOCKET_ERROR ? -1 : result;
}

int ReceiveWaiting(SocketHandle socket, void* buffer, uint32_t length)
{
    // A blocking recv() is I/O on the socket's handle: ShutdownSocket cancels it from any
    // thread (it then fails, which reads as the shutdown it was).
    const int capped = length > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    const int result = recv(ToSocket(socket), static_cast<char*>(buffer), capped, 0);
    if (result != SOCKET_ERROR)
        return result;
    const int error = WSAGetLastError();
    return error == WSA_OPERATION_ABORTED || error == WSAEINTR || error == WSAESHUTDOWN ? 0 : -1;
}

int Send(SocketHandle socket, const void* data, uint32_t length)
{
    // Windows raises no signal on a closed peer: a failed send is all there is.
    const int capped = length > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    const int result = send(ToSocket(socket), static_cast<const char*>(data), capped, 0);
    return result == SOCKET_ERROR ? -1 : result;
}

bool SendAll(SocketHandle socket, const void* data, uint32_t length, uint32_t timeoutMs)
{
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        // A blocking send waits for room by itself, but without a limit: wait here first.
        if (!WaitWritable(socket, timeoutMs))
            return false;
        const int sent = Send(socket, next, length);
        if (sent <= 0)
            return false;
        next += sent;
        length -= static_cast<uint32_t>(sent);
    }
    return true;
}

void SetKeepAlive(SocketHandle socket, const SZtKeepAlive& settings)
{
    const SOCKET handle = ToSocket(socket);
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = settings.IdleMs;
    values.keepaliveinterval = settings.IntervalMs;
    DWORD returned = 0;
    WSAIoctl(handle, SIO_KEEPALIVE_VALS, &values, sizeof(values), nullptr, 0, &returned, nullptr, nullptr);
    // Older systems keep their own probe count (10) and retransmission limit.
    const DWORD probes = settings.Probes;
    setsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char*>(&probes), sizeof(probes));
    // Whole seconds, rounded up so the limit is never shorter than asked for.
    const DWORD seconds = (settings.UnacknowledgedMs + 999) / 1000;
    setsockopt(handle, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char*>(&seconds), sizeof(seconds));
}

void ShutdownSocket(SocketHandle socket)
{
    if (socket == kInvalidSocket)
        return;
    shutdown(ToSocket(socket), SD_BOTH);
    // shutdown() alone does not end a receive another thread is blocked in; cancelling the
    // socket handle's I/O does (from any thread, unlike CancelIo).
    CancelIoEx(reinterpret_cast<HANDLE>(ToSocket(socket)), nullptr);
}

void CloseSocket(SocketHandle socket)
{
    if (socket != kInvalidSocket)
        closesocket(ToSocket(socket));
}

SocketHandle TcpListenLoopback(uint16_t port, uint16_t* boundPort)
{
    const SOCKET socket = NewTcpSocket();
    if (socket == INVALID_SOCKET)
        return kInvalidSocket;
    // Windows lets another socket take a port bound with SO_REUSEADDR; this forbids it.
    const BOOL on = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(socket, 16) != 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(socket);
        return kInvalidSocket;
    }
    if (boundPort != nullptr)
        *boundPort = ntohs(address.sin_port);
    return FromSocket(socket);
}

SocketHandle TcpAccept(SocketHandle listener, uint32_t timeoutMs)
{
    bool failed = false;
    if (listener == kInvalidSocket || SelectOne(ToSocket(listener), false, timeoutMs, &failed) <= 0)
        return kInvalidSocket;
    const SOCKET socket = accept(ToSocket(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET)
        return kInvalidSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    // Accepted sockets inherit the listener's blocking mode, which is blocking.
    SetNoDelay(socket);
    return FromSocket(socket);
}

} // namespace ZtPlatform
