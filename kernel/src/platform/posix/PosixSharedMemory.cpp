#include "ZtPlatformSharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ZtPlatform {

SharedMemoryResult OpenSharedMemory(const char* name, uint32_t size, bool create, SharedMemoryView& out,
                                    int* errorCode)
{
    int ignored = 0;
    int& error = errorCode != nullptr ? *errorCode : ignored;
    error = 0;
    char objectName[sizeof(out.name) + 1];
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
        std::snprintf(objectName, sizeof(objectName), "/%s", name) >= static_cast<int>(sizeof(out.name)))
        return SharedMemoryResult::BadName;
    if (size == 0) {
        error = EINVAL;
        return SharedMemoryResult::NoArea;
    }

    bool created = false;
    int fd = -1;
    if (create) {
        fd = shm_open(objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
    }
    if (fd < 0 && (!create || errno == EEXIST))
        fd = shm_open(objectName, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return SharedMemoryResult::NoArea;
    }
    struct stat info = {};
    if (created && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        error = errno;
        close(fd);
        shm_unlink(objectName);
        return SharedMemoryResult::NoArea;
    }
    // Mapping past the end of a smaller area would fault on first touch.
    if (fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) < size) {
        close(fd);
        if (created)
            shm_unlink(objectName);
        return SharedMemoryResult::TooSmall;
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    error = errno;
    close(fd);
    if (address == MAP_FAILED) {
        if (created)
            shm_unlink(objectName);
        return SharedMemoryResult::MapFailed;
    }
    error = 0;
    out.address = static_cast<uint8_t*>(address);
    out.size = size;
    out.ownsName = created;
    std::memcpy(out.name, objectName, std::strlen(objectName) + 1);
    return SharedMemoryResult::Ok;
}

void CloseSharedMemory(SharedMemoryView& view)
{
    if (view.address != nullptr)
        munmap(view.address, view.size);
    if (view.ownsName)
        shm_unlink(view.name);
    view = SharedMemoryView();
}

} // namespace ZtPlatform
