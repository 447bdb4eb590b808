/*
 * Keeps file contents in memory, either inside a buffer the caller attaches or in a growing list
 * of fixed-size pages that Create starts. SetMode is the one place that resets every field, so
 * Attach, Create and Close all go through it, and the destructor runs Close again. Reads and
 * writes move a cursor held as a page number and an offset, and RaiseSizeToCursor after each move
 * keeps the size at the furthest point reached. Seek may land past the size without changing it,
 * and in paged mode it creates the pages it lands in.
 */
#include "file/ZtRobotMemFile.h"

#include <algorithm>
#include <cstring>

bool CZtRobotMemFile::Open(const char*, bool)
{
    // A memory file has no path.
    return false;
}

void CZtRobotMemFile::SetMode(bool open, uint8* buffer, int64 bufferSize, bool writable, int64 pageSize)
{
    // Dropping the pages together with their capacity frees all paged memory on every reopen or
    // close.
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_open = open;
    m_buffer = buffer;
    m_bufferSize = bufferSize;
    m_writable = writable;
    m_pageSize = pageSize;
    m_size = 0;
    m_pageNumber = 0;
    m_pageOffset = 0;
    // Paged mode always holds the page the cursor is in, starting with page 0.
    if (pageSize > 0)
        AppendPage();
}

bool CZtRobotMemFile::Attach(uint8* buffer, int64 size, bool writable)
{
    // An open file must be closed before it can be attached again.
    if (buffer == nullptr || size <= 0 || m_open)
        return false;
    SetMode(true, buffer, size, writable, 0);
    return true;
}

bool CZtRobotMemFile::Create(int64 pageSize)
{
    if (m_open || pageSize <= 0)
        return false;
    SetMode(true, nullptr, 0, true, pageSize);
    return true;
}

bool CZtRobotMemFile::Close()
{
    SetMode(false, nullptr, 0, true, 0);
    return true;
}

void CZtRobotMemFile::RaiseSizeToCursor()
{
    // The size only grows, so seeking back and rewriting never shrinks it.
    m_size = std::max(m_size, CursorPosition());
}

int64 CZtRobotMemFile::Read(void* buffer, int64 count)
{
    // Only a read-only attached file can be read; paged files are always writable and so never
    // reach the copy.
    if (!m_open || m_writable || buffer == nullptr || count <= 0)
        return 0;
    // A cursor at the buffer's end, where Seek may put it, leaves nothing to copy, and the call
    // returns 0.
    const int64 copied = std::min(count, m_bufferSize - m_pageOffset);
    if (copied <= 0)
        return 0;
    std::memcpy(buffer, m_buffer + m_pageOffset, static_cast<size_t>(copied));
    m_pageOffset += copied;
    RaiseSizeToCursor();
    return copied;
}

bool CZtRobotMemFile::Write(const void* data, int64 count)
{
    if (!m_open || !m_writable)
        return false;
    if (count <= 0)
        return true;
    if (data == nullptr)
        return false;
    const uint8* source = static_cast<const uint8*>(data);
    if (!IsPaged()) {
        // A write that does not fit is refused whole and nothing is copied.
        if (count > m_bufferSize - m_pageOffset)
            return false;
        std::memcpy(m_buffer + m_pageOffset, source, static_cast<size_t>(count));
        m_pageOffset += count;
        RaiseSizeToCursor();
        return true;
    }
    // Each pass fills at most the rest of the current page. With 4-byte pages, offset 2 and 5
    // bytes, the first pass copies 2 and moves to page 1, appending it if it was the last page;
    // the second pass copies 3.
    while (count > 0) {
        const int64 fits = std::min(count, m_pageSize - m_pageOffset);
        std::memcpy(m_pages[static_cast<size_t>(m_pageNumber)].data() + m_pageOffset, source,
                    static_cast<size_t>(fits));
        source += fits;
        count -= fits;
        m_pageOffset += fits;
        RaiseSizeToCursor();
        if (m_pageOffset == m_pageSize) {
            if (m_pageNumber + 1 == static_cast<int64>(m_pages.size()))
                AppendPage();
            ++m_pageNumber;
            m_pageOffset = 0;
        }
    }
    return true;
}

int64 CZtRobotMemFile::Seek(int64 offset, int origin)
{
    if (!m_open)
        return -1;
    // Origin 1 counts from the cursor, 2 from the size, and any other value from the start.
    int64 base = 0;
    if (origin == 1)
        base = CursorPosition();
    else if (origin == 2)
        base = m_size;
    int64 target = 0;
    // A sum that overflows or lies before the start gives -2.
    if (__builtin_add_overflow(offset, base, &target) || target < 0)
        return -2;
    if (!IsPaged()) {
        if (target > m_bufferSize)
            return -2;
        m_pageOffset = target;
        return 0;
    }
    // With 100-byte pages, target 250 is page 2 at offset 50, and pages 0 to 2 then exist.
    const int64 targetPage = target / m_pageSize;
    while (static_cast<int64>(m_pages.size()) <= targetPage)
        AppendPage();
    m_pageNumber = targetPage;
    m_pageOffset = target % m_pageSize;
    return 0;
}

int64 CZtRobotMemFile::GetPosition()
{
    if (!m_open)
        return -1;
    return m_writable ? m_size : m_pageOffset;
}

bool CZtRobotMemFile::GetData(uint8* destination, int64* count)
{
    if (count == nullptr)
        return false;
    if (destination != nullptr) {
        // A null destination only reports the size. Otherwise at most *count bytes are copied, and
        // *count is set to the full size either way.
        int64 wanted = std::min(*count, m_size);
        if (IsPaged()) {
            for (const std::vector<uint8>& page : m_pages) {
                if (wanted <= 0)
                    break;
                const int64 part = std::min(wanted, m_pageSize);
                std::memcpy(destination, page.data(), static_cast<size_t>(part));
                destination += part;
                wanted -= part;
            }
        } else if (wanted > 0) {
            std::memcpy(destination, m_buffer, static_cast<size_t>(wanted));
        }
    }
    *count = m_size;
    return true;
}

int64 CZtRobotMemFile::GetRemaining()
{
    if (!m_open || m_writable)
        return 0;
    // The bytes left between the cursor and the end of a read-only attached buffer.
    return m_bufferSize - m_pageOffset;
}

bool ZtCreateRobotMemFile(IZtRobotMemFile** file)
{
    if (file == nullptr)
        return false;
    *file = new CZtRobotMemFile();
    return true;
}
