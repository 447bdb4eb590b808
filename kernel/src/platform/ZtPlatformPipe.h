#pragma once

// Named pipes: local stream sockets whose files live in the user's runtime folder
// ($XDG_RUNTIME_DIR, or a private folder of the user's under the temporary folder).
// Handles are plain values; each is used by one thread at a time.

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

// Makes the listening server end of the pipe name; false when the name is not a plain
// file name, the path is too long, or a live server already holds the name (a stale file
// from a server that died is replaced). The socket file is for the user only (0600).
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

// Closes a listening end and removes its socket file (unless another server has taken the
// name since); leaves it invalid.
void PipeCloseListener(PipeListener& listener);

} // namespace ZtPlatform
