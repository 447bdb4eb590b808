#pragma once

// TCP sockets over IPv4 for the controller link and the controller simulator. The
// receive side is either a readiness wait with a time-out followed by a receive, or one
// receive that waits until bytes come or the socket is shut down. Sends never raise
// SIGPIPE: a peer that closes shows up as a failed send.
//
// Every function is safe to call from any thread; a socket handle itself is used by one
// reader and by senders serialised by their owner.

#include <cstdint>

namespace ZtPlatform {

// Pointer-sized: a Windows socket is a handle, not a small number.
typedef intptr_t SocketHandle;
constexpr SocketHandle kInvalidSocket = -1;

enum class SocketWait
{
    Ready,   // bytes (or the peer's close) can be read
    Timeout, // nothing happened within the time-out
    Closed,  // the connection was shut down or failed
    Failed,  // the wait itself failed
};

// Connects to a dotted IPv4 address (an unparsable text fails: no fallback) within
// timeoutMs. Sets the receive buffer size (when receiveBufferBytes > 0) and TCP_NODELAY,
// ignoring failures of both. Returns a blocking socket, or kInvalidSocket.
SocketHandle TcpConnect(const char* ipv4, uint16_t port, uint32_t timeoutMs, int receiveBufferBytes);

// Waits until the socket is readable or closed, at most timeoutMs.
SocketWait WaitReadable(SocketHandle socket, uint32_t timeoutMs);

// Waits until the socket can take more bytes; false on time-out or error.
bool WaitWritable(SocketHandle socket, uint32_t timeoutMs);

// Bytes that can be read without blocking, or -1 on error.
int ReadableBytes(SocketHandle socket);

// recv(): the byte count, 0 when the peer closed, -1 on error (EINTR is retried).
int Receive(SocketHandle socket, void* buffer, uint32_t length);

// Waits as long as it takes for bytes and receives what has arrived, up to length, in one
// system call: the byte count, 0 when the peer closed or ShutdownSocket ran on the socket
// (from any thread: that ends the wait at once), -1 on error. For a reader whose only other
// reason to wake is a shutdown its owner makes.
int ReceiveWaiting(SocketHandle socket, void* buffer, uint32_t length);

// One send() without SIGPIPE: the byte count, or -1 on error (EINTR is retried).
int Send(SocketHandle socket, const void* data, uint32_t length);

// Sends all bytes, waiting up to timeoutMs for room before each send.
bool SendAll(SocketHandle socket, const void* data, uint32_t length, uint32_t timeoutMs);

// How the system finds a peer that is gone without a word (a pulled cable, a powered-off
// controller): keep-alive probes after IdleMs without traffic, every IntervalMs, the link
// given up after Probes unanswered ones; and bytes sent but left unacknowledged for
// UnacknowledgedMs break the connection. A peer that is alive but slow to answer is not
// affected: its system acknowledges at once.
struct SZtKeepAlive
{
    uint32_t IdleMs;
    uint32_t IntervalMs;
    uint32_t Probes;
    uint32_t UnacknowledgedMs;
};

// Switches keep-alive on with these timers, as far as the system offers them (Windows has
// no unacknowledged-bytes limit finer than seconds). Failures are ignored: the caller's
// own probing still finds a dead peer.
void SetKeepAlive(SocketHandle socket, const SZtKeepAlive& settings);

// Stops both directions so a thread blocked on the socket wakes up; the handle stays open.
void ShutdownSocket(SocketHandle socket);

void CloseSocket(SocketHandle socket);

// A listening socket bound to 127.0.0.1 only (port 0: the system picks a free one).
// *boundPort receives the port actually bound. kInvalidSocket on failure.
SocketHandle TcpListenLoopback(uint16_t port, uint16_t* boundPort);

// Accepts one connection, waiting at most timeoutMs; kInvalidSocket on time-out or error.
// The accepted socket has TCP_NODELAY set.
SocketHandle TcpAccept(SocketHandle listener, uint32_t timeoutMs);

} // namespace ZtPlatform
