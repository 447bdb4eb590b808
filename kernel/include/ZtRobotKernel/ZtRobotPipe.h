#pragma once

/// @file
/// One end of a named pipe: a local byte stream between two processes (or threads) of the
/// same user, found by name. Not thread-safe: one thread at a time uses a pipe.

#include <ZtRobotKernel/ZtRobotObject.h>

/// One end of a named pipe, from ZtCreateRobotPipe with one reference for the caller; the
/// last Release closes it. Not thread-safe.
class IZtRobotPipe : public IZtUnknown
{
  public:
    /// Server: starts waiting for a client (its arrival is seen through IsConnected).
    /// A client, or a server already waiting, returns 0 at once.
    /// @return 0, or -1 on failure.
    virtual int Connect() = 0;

    /// Server: drops the current client so that Connect can wait for the next.
    /// A client, or a server not waiting, returns 0 and does nothing.
    /// @return 0, or -1.
    virtual int Disconnect() = 0;

    /// Server: whether a client has arrived since Connect. Never blocks.
    /// @return true once a client is there.
    virtual bool IsConnected() = 0;

    /// Writes bytes; blocks until all are written.
    /// @param data the bytes.
    /// @param length how many.
    /// @return the number written, or -1 (no peer, broken pipe).
    virtual int Write(const void* data, uint32 length) = 0;

    /// Reads bytes; blocks until at least one arrives.
    /// @param buffer the caller's buffer.
    /// @param length its size.
    /// @return the number read, or -1 (no peer, pipe closed).
    virtual int Read(void* buffer, uint32 length) = 0;
};

/// Creates the server end (server true) or opens the client end of the pipe called name.
/// A client waits up to 1000 ms for the server to exist. Any thread.
/// @param server true for the server end.
/// @param name the pipe's name.
/// @param out receives the end with one reference for the caller.
/// @return false with *out null on failure.
ZTROBOT_KERNEL_API bool ZtCreateRobotPipe(bool server, const char* name, IZtRobotPipe** out);
