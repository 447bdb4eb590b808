#pragma once

// Named pipes. On Windows: the system's named pipes at \\.\Pipe\<name>, where any peer that
// knows the name finds them, byte streams open to the current user only; the machine shares
// one namespace, so a server is the name's first instance or nothing (a name another process
// holds is refused), remote clients are refused, and a client talks only to a server the
// user owns. Elsewhere: local stream sockets whose files live in the user's runtime folder
// ($XDG_RUNTIME_DIR, or a private folder of the user's under the temporary folder). Handles
// are pointer-sized values; each is used by one thread at a time.

#include <cstdint>
#include <string>

namespace ZtPlatform {

typedef intptr_t PipeHandle;
constexpr PipeHandle kInvalidPipe = -1;

// The runtime folder, created private (0700) when it is the fallback; "" when no private
// folder can be had.
std::string UserRuntimeDir();

// A listening server end and the socket file it owns.
struct PipeListener
{
    PipeHandle handle = kInvalidPipe;
    std::string path;
    uint64_t device = 0; // identity of the socket file, so that only our own file is removed
    uint64_t inode = 0;
};

// Makes a listening server end of the pipe name; false when the name is not a plain file
// name, the path is too long, another process's live server holds the name (a stale file
// from a server that died is replaced) or this process already has 255 ends of the name.
// Ends of one name in one process share the listening socket. The socket file is for the
// user only (0600). Thread-safe.
bool PipeListen(const char* name, PipeListener& out);

// A client that has arrived at a listening handle, without waiting; kInvalidPipe if none.
PipeHandle PipeAcceptPending(PipeHandle listener);

// Connects to the server name, retrying until it exists or timeoutMilliseconds pass.
PipeHandle PipeConnect(const char* name, uint32_t timeoutMilliseconds);

// Blocking transfers: bytes written (all of them) or read (at least 1), or -1 when the peer
// is gone or the handle is broken.
int PipeWrite(PipeHandle pipe, const void* data, uint32_t length);
int PipeRead(PipeHandle pipe, void* buffer, uint32_t length);

// Closes a connected handle.
void PipeClose(PipeHandle pipe);

// Closes a listening end; the last end of a name closes the socket and removes its file
// (unless another server has taken the name since). Leaves it invalid. Thread-safe.
void PipeCloseListener(PipeListener& listener);

} // namespace ZtPlatform
