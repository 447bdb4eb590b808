#pragma once

#include "file/ZtRobotFileExtent.h"

#include <ZtRobotKernel/ZtRobotFile.h>

#include <fstream>

// A file on disk in binary mode. Not thread-safe. Once a read runs into the end of the
// file, the stream's failed state is sticky: every later operation fails until the file
// is closed and opened again.
class CZtRobotFile : public IZtRobotFile, public IZtRobotFileExtent
{
  public:
    CZtRobotFile() = default;
    ~CZtRobotFile() override;

    bool Open(const char* path, bool write) override;
    int64 Read(void* buffer, int64 count) override;
    bool Write(const void* data, int64 count) override;
    int64 Seek(int64 offset, int origin) override;
    int64 GetPosition() override;
    void Flush() override;
    bool Close() override;
    int64 GetSize() override;

    int64 GetRemaining() override;

  private:
    std::fstream m_stream;
    bool m_writing = false;
};
