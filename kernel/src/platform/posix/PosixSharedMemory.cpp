#include "ZtPlatformSharedMemory.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// A POSIX name goes away at shm_unlink however many processes still map the area. So every
// view holds a shared flock() on its own descriptor of the area for as long as it is open:
// the system counts the holders in all processes, and forgets those that end. A close that
// can turn its hold into the only, exclusive one is the last and removes the name. A joiner
// takes its hold first and only then checks that the name still leads to the area it
// opened, so a join and the last close cannot cross. A new area is sized under an exclusive
// hold, so nobody maps it before it has its size. The area holds only the caller's bytes.

namespace ZtPlatform {

namespace {

// A joiner whose area lost its name, or was being sized, in between tries again; bounded
// for a name that others keep making and removing.
constexpr int kMaxJoinAttempts = 1000;

bool Flock(int fd, int operation)
{
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Whether objectName leads to the area open at fd (and not to nothing or another area).
bool NameLeadsTo(const char* objectName, int fd)
{
    const int check = shm_open(objectName, O_RDONLY | O_CLOEXEC, 0);
    if (check < 0)
        return false;
    struct stat named = {};
    struct stat held = {};
    const bool same = fstat(check, &named) == 0 && fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
                      named.st_ino == held.st_ino;
    close(check);
    return same;
}

// An existing area is ours to join only when it is ours and closed to everyone else.
bool IsPrivateToUs(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

enum class JoinStep
{
    Joined,
    Retry, // the name went away, or another joiner is sizing the area
    Failed,
};

// With this view's shared hold taken: checks that the name still leads here, sizes a new
// area (create only) and maps it.
JoinStep JoinHeld(int fd, const char* objectName, uint32_t size, bool create, SharedMemoryView& out,
                  SharedMemoryResult& result, int& error)
{
    struct stat info = {};
    if (!NameLeadsTo(objectName, fd) || fstat(fd, &info) != 0)
        return JoinStep::Retry;
    if (info.st_size == 0) {
        // A creator that has not yet sized its area holds no data: for an opener it is not there.
        if (!create) {
            error = ENOENT;
            result = SharedMemoryResult::NoArea;
            return JoinStep::Failed;
        }
        // Sized by one joiner alone; the others come back once it has its size.
        if (!Flock(fd, LOCK_EX | LOCK_NB) || !NameLeadsTo(objectName, fd) || fstat(fd, &info) != 0 ||
            info.st_size != 0)
            return JoinStep::Retry;
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            error = errno;
            result = SharedMemoryResult::NoArea;
            // Nobody holds an area without a size: its name goes.
            shm_unlink(objectName);
            return JoinStep::Failed;
        }
        if (!Flock(fd, LOCK_SH))
            return JoinStep::Retry;
        info.st_size = static_cast<off_t>(size);
    }
    // Mapping past the end of a smaller area would fault on first touch.
    if (static_cast<uint64_t>(info.st_size) < size) {
        result = SharedMemoryResult::TooSmall;
        return JoinStep::Failed;
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        error = errno;
        result = SharedMemoryResult::MapFailed;
        return JoinStep::Failed;
    }
    out.address = static_cast<uint8_t*>(address);
    out.size = size;
    out.handle = fd;
    return JoinStep::Joined;
}

} // namespace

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

    for (int attempt = 0; attempt < kMaxJoinAttempts; ++attempt) {
        if (attempt > 0)
            sched_yield();
        int fd = -1;
        if (create)
            fd = shm_open(objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (!create || errno == EEXIST))
            fd = shm_open(objectName, O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            // Removed between the two opens: make it anew.
            if (create && errno == ENOENT)
                continue;
            error = errno;
            return SharedMemoryResult::NoArea;
        }
        struct stat info = {};
        if (fstat(fd, &info) != 0 || !IsPrivateToUs(info)) {
            error = EACCES;
            close(fd);
            return SharedMemoryResult::NoArea;
        }
        SharedMemoryResult result = SharedMemoryResult::Ok;
        JoinStep step = JoinStep::Failed;
        if (!Flock(fd, LOCK_SH)) {
            error = errno;
            result = SharedMemoryResult::NoArea;
        } else {
            step = JoinHeld(fd, objectName, size, create, out, result, error);
        }
        if (step == JoinStep::Joined) {
            std::memcpy(out.name, objectName, std::strlen(objectName) + 1);
            error = 0;
            return SharedMemoryResult::Ok;
        }
        close(fd); // gives up the hold
        if (step == JoinStep::Failed)
            return result;
    }
    error = EAGAIN;
    return SharedMemoryResult::NoArea;
}

void CloseSharedMemory(SharedMemoryView& view)
{
    if (view.address != nullptr)
        munmap(view.address, view.size);
    if (view.handle >= 0) {
        const int fd = static_cast<int>(view.handle);
        // Only the last holder gets the exclusive hold; a joiner waits for it to let go and
        // then finds the name gone. The name is removed only while it still leads here.
        if (Flock(fd, LOCK_EX | LOCK_NB) && NameLeadsTo(view.name, fd))
            shm_unlink(view.name);
        close(fd);
    }
    view = SharedMemoryView();
}

} // namespace ZtPlatform
