#include "ZtPlatformSharedMemory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// A POSIX name goes away at shm_unlink however many processes still map the area, so the
// area carries its own count of holders in a header in front of the caller's bytes. Every
// change of the count, the creation of the header and the removal of the name happen under
// an exclusive flock() on the area, and a joiner checks under that lock that the name still
// leads to the area it opened: so a join and the last close cannot cross, and the name is
// removed exactly when the last holder leaves. A holder that dies without closing leaves
// its count behind, and the name stays until someone removes it.

namespace ZtPlatform {

namespace {

constexpr uint32_t kAreaMagic = 0x4D53745A; // "ZtSM"
// Header size: keeps the caller's bytes aligned for any type.
constexpr uint32_t kHeaderBytes = 64;
// A joiner whose area lost its name in between tries again; bounded for a name that keeps
// being made and removed by others.
constexpr int kMaxJoinAttempts = 1000;

struct AreaHeader
{
    uint32_t magic;
    uint32_t holders;
};
static_assert(sizeof(AreaHeader) <= kHeaderBytes, "header fits its room");

// Other processes change the header too; the builtins keep each access whole.
uint32_t Load(const uint32_t& field)
{
    return __atomic_load_n(&field, __ATOMIC_SEQ_CST);
}
void Store(uint32_t& field, uint32_t value)
{
    __atomic_store_n(&field, value, __ATOMIC_SEQ_CST);
}

class AreaLock
{
  public:
    explicit AreaLock(int fd) : m_fd(fd)
    {
        int result;
        do {
            result = flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        m_locked = result == 0;
    }
    ~AreaLock()
    {
        if (m_locked)
            flock(m_fd, LOCK_UN);
    }
    AreaLock(const AreaLock&) = delete;
    AreaLock& operator=(const AreaLock&) = delete;
    bool IsLocked() const { return m_locked; }

  private:
    int m_fd;
    bool m_locked;
};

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
    Retry, // the name went away between opening and locking
    Failed,
};

// Under the area's lock: checks the area, makes its header when it is still empty (create
// only), maps it and counts this holder.
JoinStep JoinLocked(int fd, const char* objectName, uint32_t size, bool create, bool created,
                    SharedMemoryView& out, SharedMemoryResult& result, int& error)
{
    if (!NameLeadsTo(objectName, fd))
        return JoinStep::Retry;
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        error = errno;
        result = SharedMemoryResult::NoArea;
        return JoinStep::Failed;
    }
    const uint64_t mappedBytes = uint64_t(kHeaderBytes) + size;
    const bool empty = info.st_size == 0;
    // A creator that has not yet sized its area holds no data: for an opener it is not there.
    if (empty && !create) {
        error = ENOENT;
        result = SharedMemoryResult::NoArea;
        return JoinStep::Failed;
    }
    // A name this call made stays only once someone holds the area behind it.
    const bool removeOnFailure = empty && created;
    if (empty && ftruncate(fd, static_cast<off_t>(mappedBytes)) != 0) {
        error = errno;
        result = SharedMemoryResult::NoArea;
        if (removeOnFailure)
            shm_unlink(objectName);
        return JoinStep::Failed;
    }
    if (!empty && static_cast<uint64_t>(info.st_size) < kHeaderBytes) {
        error = EPROTO;
        result = SharedMemoryResult::NoArea;
        return JoinStep::Failed;
    }
    // Mapping past the end of a smaller area would fault on first touch.
    if (!empty && static_cast<uint64_t>(info.st_size) < mappedBytes) {
        result = SharedMemoryResult::TooSmall;
        return JoinStep::Failed;
    }
    void* base = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        error = errno;
        result = SharedMemoryResult::MapFailed;
        if (removeOnFailure)
            shm_unlink(objectName);
        return JoinStep::Failed;
    }
    AreaHeader* header = static_cast<AreaHeader*>(base);
    if (empty) {
        Store(header->holders, 0);
        Store(header->magic, kAreaMagic);
    } else if (Load(header->magic) != kAreaMagic) {
        munmap(base, mappedBytes);
        error = EPROTO;
        result = SharedMemoryResult::NoArea;
        return JoinStep::Failed;
    }
    // A count of 0 under a live name was left by a holder that died; joining revives it.
    Store(header->holders, Load(header->holders) + 1);
    out.address = static_cast<uint8_t*>(base) + kHeaderBytes;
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
    if (size == 0 || size > UINT32_MAX - kHeaderBytes) {
        error = EINVAL;
        return SharedMemoryResult::NoArea;
    }

    for (int attempt = 0; attempt < kMaxJoinAttempts; ++attempt) {
        int fd = -1;
        if (create)
            fd = shm_open(objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool created = fd >= 0;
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
        {
            const AreaLock lock(fd);
            if (!lock.IsLocked()) {
                error = errno;
                result = SharedMemoryResult::NoArea;
            } else {
                step = JoinLocked(fd, objectName, size, create, created, out, result, error);
            }
        }
        if (step == JoinStep::Joined) {
            std::memcpy(out.name, objectName, std::strlen(objectName) + 1);
            error = 0;
            return SharedMemoryResult::Ok;
        }
        close(fd);
        if (step == JoinStep::Failed)
            return result;
    }
    error = EAGAIN;
    return SharedMemoryResult::NoArea;
}

void CloseSharedMemory(SharedMemoryView& view)
{
    if (view.handle >= 0) {
        const int fd = static_cast<int>(view.handle);
        AreaHeader* header = reinterpret_cast<AreaHeader*>(view.address - kHeaderBytes);
        {
            const AreaLock lock(fd);
            const uint32_t holders = Load(header->holders);
            const uint32_t left = holders > 0 ? holders - 1 : 0;
            Store(header->holders, left);
            // Only while the name still leads here: someone outside may have replaced it.
            if (left == 0 && lock.IsLocked() && NameLeadsTo(view.name, fd))
                shm_unlink(view.name);
        }
        munmap(header, uint64_t(kHeaderBytes) + view.size);
        close(fd);
    }
    view = SharedMemoryView();
}

} // namespace ZtPlatform
