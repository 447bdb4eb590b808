#pragma once

// One end of a named pipe: a local byte stream between two processes (or threads) of the
// same user, found by name. Not thread-safe: one thread at a time uses a pipe.

#include <ZtRobotKernel/ZtRobotObject.h>

class IZtRobotPipe : public IZtUnknown
{
  public:
    // Server: starts waiting for a client (its arrival is seen through IsConnected).
    // 0, or -1 on failure. A client, or a server already waiting, returns 0 at once.
    virtual int Connect() = 0;

    // Server: drops the current client so that Connect can wait for the next. 0, or -1.
    // A client, or a server not waiting, returns 0 and does nothing.
    virtual int Disconnect() = 0;

    // Server: whether a client has arrived since Connect. Never blocks.
    virtual bool IsConnected() = 0;

    // Blocks until all bytes are written; the number written, or -1 (no peer, broken pipe).
    virtual int Write(const void* data, uint32 length) = 0;

    // Blocks until at least one byte arrives; the number read, or -1 (no peer, pipe closed).
    virtual int Read(void* buffer, uint32 length) = 0;
};

// Creates the server end (server true) or opens the client end of the pipe called name.
// A client waits up to 1000 ms for the server to exist. False with *out null on failure.
ZTROBOT_KERNEL_API bool ZtCreateRobotPipe(bool server, const char* name, IZtRobotPipe** out);
