#pragma once

#include "file/ZtRobotFileExtent.h"

#include <ZtRobotKernel/ZtRobotFile.h>

#include <cstddef>
#include <vector>

// A file in memory. Attached mode works in a caller's buffer (reads only when read-only,
// writes only when writable, never past its end); paged mode allocates zero-filled pages
// of one size as writes or seeks reach them. Not thread-safe.
class CZtRobotMemFile : public IZtRobotMemFile, public IZtRobotFileExtent
{
  public:
    CZtRobotMemFile() = default;
    ~CZtRobotMemFile() override { Close(); }

    bool Open(const char* path, bool write) override;
    int64 Read(void* buffer, int64 count) override;
    bool Write(const void* data, int64 count) override;
    int64 Seek(int64 offset, int origin) override;
    int64 GetPosition() override;
    void Flush() override {}
    bool Close() override;
    int64 GetSize() override { return m_size; }

    bool Attach(uint8* buffer, int64 size, bool writable) override;
    bool Create(int64 pageSize) override;
    bool GetData(uint8* destination, int64* count) override;

    int64 GetRemaining() override;

  private:
    bool IsPaged() const { return m_pageSize > 0; }
    // Offset of the cursor from the start of the file.
    int64 CursorPosition() const
    {
        return IsPaged() ? m_pageNumber * m_pageSize + m_pageOffset : m_pageOffset;
    }
    void AppendPage() { m_pages.emplace_back(static_cast<size_t>(m_pageSize), uint8(0)); }
    void RaiseSizeToCursor();
    // Puts every field in the state of a file opened (or closed) in the given mode; a
    // positive page size means paged mode with its first zero-filled page.
    void SetMode(bool open, uint8* buffer, int64 bufferSize, bool writable, int64 pageSize);

    bool m_open = false;
    uint8* m_buffer = nullptr; // attached mode: the caller's buffer
    int64 m_bufferSize = 0;
    bool m_writable = true;
    int64 m_pageSize = 0;                    // 0 in attached mode
    int64 m_size = 0;                        // furthest position reached by a read or a write
    std::vector<std::vector<uint8>> m_pages; // paged mode; back() is the highest page
    int64 m_pageNumber = 0;                  // page the cursor is in (paged mode)
    int64 m_pageOffset = 0;                  // cursor offset in its page, or in the buffer
};
