#pragma once

#include <ZtRobotKernel/ZtRobotPipe.h>

#include "ZtPlatformPipe.h"

// One end of a named pipe. Not thread-safe: one thread at a time (see IZtRobotPipe).
class CZtRobotWinPipe : public IZtRobotPipe
{
  public:
    CZtRobotWinPipe();
    ~CZtRobotWinPipe() override;

    // Creates the server end or connects the client end; false when that fails.
    bool Create(bool server, const char* name);

    int Connect() override;
    int Disconnect() override;
    bool IsConnected() override;
    int Write(const void* data, uint32 length) override;
    int Read(void* buffer, uint32 length) override;

  private:
    // The handle transfers go through: the client's own, or the server's accepted client.
    ZtPlatform::PipeHandle StreamHandle();

    uint8 m_server;                      // true for the creating end
    uint8 m_connected;                   // server only: Connect was called and no Disconnect since
    ZtPlatform::PipeListener m_listener; // server only
    ZtPlatform::PipeHandle m_stream = ZtPlatform::kInvalidPipe; // the connected byte stream
};
