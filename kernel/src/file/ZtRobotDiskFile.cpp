/*
 * Wraps a std::fstream as the kernel's binary disk file: Open picks truncating write or read mode,
 * and Read, Write, Seek and GetPosition all refuse once the stream has failed. Reaching the end in
 * Read sets the stream's failed state, so the failure lasts until the file is closed and opened
 * again. GetRemaining measures the bytes left by seeking to the end and back.
 */
#include "file/ZtRobotDiskFile.h"

#include <filesystem>
#include <limits>

CZtRobotFile::~CZtRobotFile()
{
    if (m_stream.is_open())
        m_stream.close();
}

bool CZtRobotFile::Open(const char* path, bool write)
{
    if (m_stream.is_open())
        return false;
    if (path == nullptr || *path == '\0') {
        // Marks the stream failed, so the other calls also refuse it.
        m_stream.setstate(std::ios::failbit);
        return false;
    }
    const std::ios::openmode mode =
        write ? (std::ios::out | std::ios::trunc | std::ios::binary) : (std::ios::in | std::ios::binary);
    // The path is UTF-8 everywhere; on Windows only the wide open reaches every name.
    m_stream.open(std::filesystem::u8path(path), mode);
    // Recorded even when the open fails; GetRemaining uses it to answer 0 in write mode.
    m_writing = write;
    return m_stream.is_open();
}

int64 CZtRobotFile::Read(void* buffer, int64 count)
{
    // A short read sets eof and fail, so after a 10-byte file answers 10 to a 16-byte request, the
    // next call returns -1.
    if (!m_stream.is_open() || m_stream.fail() || m_stream.eof())
        return -1;
    if (buffer == nullptr || count <= 0)
        return 0;
    // Clamped, since count is int64 and may exceed what streamsize holds.
    const std::streamsize wanted = count > std::numeric_limits<std::streamsize>::max()
                                       ? std::numeric_limits<std::streamsize>::max()
                                       : static_cast<std::streamsize>(count);
    m_stream.read(static_cast<char*>(buffer), wanted);
    return static_cast<int64>(m_stream.gcount());
}

bool CZtRobotFile::Write(const void* data, int64 count)
{
    if (!m_stream.is_open() || m_stream.fail())
        return false;
    if (count <= 0)
        return true;
    if (data == nullptr)
        return false;
    m_stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
    // Report a failed write now rather than only on the next call.
    return !m_stream.fail();
}

int64 CZtRobotFile::Seek(int64 offset, int origin)
{
    if (!m_stream.is_open() || m_stream.fail())
        return -1;
    std::ios::seekdir direction = std::ios::beg;
    // 1 means from the current position, 2 from the end; 0 and any other number mean from the
    // start.
    if (origin == 1)
        direction = std::ios::cur;
    else if (origin == 2)
        direction = std::ios::end;
    // Seeks through the buffer, which ignores the stream's eof flag; a failed seek sets failbit so
    // later calls refuse.
    const std::streampos target = m_stream.rdbuf()->pubseekoff(static_cast<std::streamoff>(offset), direction,
                                                               std::ios::in | std::ios::out);
    if (target == std::streampos(std::streamoff(-1))) {
        m_stream.setstate(std::ios::failbit);
        return -1;
    }
    // Success answers 0, not the new position; GetPosition reports that.
    return 0;
}

int64 CZtRobotFile::GetPosition()
{
    if (!m_stream.is_open() || m_stream.fail())
        return -1;
    const std::streampos position =
        m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in | std::ios::out);
    // A failed query returns -1 from the buffer, which passes through as -1.
    return static_cast<int64>(static_cast<std::streamoff>(position));
}

void CZtRobotFile::Flush()
{
    if (m_stream.is_open() && !m_stream.fail())
        m_stream.flush();
}

bool CZtRobotFile::Close()
{
    // Closing a file that is not open answers false.
    if (!m_stream.is_open())
        return false;
    m_stream.close();
    return true;
}

int64 CZtRobotFile::GetSize()
{
    // A disk file does not report its size.
    return 0;
}

int64 CZtRobotFile::GetRemaining()
{
    if (m_writing || !m_stream.is_open() || m_stream.fail() || m_stream.eof())
        return 0;
    std::streambuf* buffer = m_stream.rdbuf();
    const std::streamoff here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streamoff end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    // Goes back to the saved position, so measuring does not move the next read.
    buffer->pubseekoff(here, std::ios::beg, std::ios::in);
    if (here < 0 || end < here)
        return 0;
    return static_cast<int64>(end - here);
}

bool ZtCreateRobotFile(IZtRobotFile** file)
{
    if (file == nullptr)
        return false;
    *file = new CZtRobotFile();
    return true;
}
