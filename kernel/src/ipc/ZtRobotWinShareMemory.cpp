/*
 * Maps a named shared memory area through ZtPlatform and copies bytes in and out of it at given
 * offsets. Create opens or makes the area and fills m_view, which the destructor closes. Write and
 * Read check the range first. They return -1 for a null pointer, a negative length or a range
 * outside the view, and 0 after the copy.
 */
#include "ipc/ZtRobotWinShareMemory.h"

#include <cstdio>
#include <cstring>

CZtRobotWinShareMemory::~CZtRobotWinShareMemory()
{
    ZtPlatform::CloseSharedMemory(m_view);
}

bool CZtRobotWinShareMemory::Create(const char* name, uint32 size, bool create)
{
    int error = 0;
    const ZtPlatform::SharedMemoryResult result =
        ZtPlatform::OpenSharedMemory(name, size, create, m_view, &error);
    // Only the no-area result prints the platform error code; every result other than Ok still
    // fails.
    if (result == ZtPlatform::SharedMemoryResult::NoArea)
        std::printf("Error File Map %d\n", error);
    return result == ZtPlatform::SharedMemoryResult::Ok;
}

bool CZtRobotWinShareMemory::IsInRange(uint32 offset, int32 length) const
{
    // 64-bit so that offset + length cannot wrap.
    return length >= 0 && static_cast<uint64>(offset) + static_cast<uint64>(length) < m_view.size;
}

int CZtRobotWinShareMemory::Write(uint32 offset, const uint8* data, int32 length)
{
    if (data == nullptr || !IsInRange(offset, length))
        return -1;
    std::memcpy(m_view.address + offset, data, static_cast<size_t>(length));
    return 0;
}

int CZtRobotWinShareMemory::Read(uint32 offset, uint8* buffer, int32 length)
{
    if (buffer == nullptr || !IsInRange(offset, length))
        return -1;
    std::memcpy(buffer, m_view.address + offset, static_cast<size_t>(length));
    return 0;
}

uint8* CZtRobotWinShareMemory::GetPointer(int32 offset)
{
    return m_view.address + offset;
}

bool ZtCreateRobotShareMemory(const char* name, uint32 size, bool create, IZtRobotShareMemory** out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    CZtRobotWinShareMemory* memory = new CZtRobotWinShareMemory();
    // A failed Create releases the object and leaves out null.
    if (!memory->Create(name, size, create)) {
        memory->Release();
        return false;
    }
    *out = memory;
    return true;
}
