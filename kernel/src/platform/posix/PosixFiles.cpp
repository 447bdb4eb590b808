#include "ZtPlatformFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ZtPlatform {

namespace {

std::string FolderFromEnvironment(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    // A relative value is invalid and must be ignored.
    if (value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    return std::string(home) + underHome;
}

} // namespace

std::string UserDataDir()
{
    return FolderFromEnvironment("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigDir()
{
    return FolderFromEnvironment("XDG_CONFIG_HOME", "/.config");
}

std::string UserStateDir()
{
    return FolderFromEnvironment("XDG_STATE_HOME", "/.local/state");
}

bool IsSystemFolder(const std::string& path)
{
    static const char* const systemFolders[] = {"/usr",   "/bin",    "/sbin", "/lib", "/lib32",
                                                "/lib64", "/libx32", "/opt",  "/etc", "/boot"};
    for (const char* folder : systemFolders) {
        const std::string prefix(folder);
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            (path.size() == prefix.size() || path[prefix.size()] == '/'))
            return true;
    }
    return false;
}

bool MakeDirectories(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        const std::string prefix = path.substr(0, cut);
        if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
        if (cut == std::string::npos)
            break;
    }
    return GetPathKind(path.c_str()) == PathKind::Folder;
}

bool MakeDirectory(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    mkdir(path, 0777);
    return GetPathKind(path) == PathKind::Folder;
}

PathKind GetPathKind(const char* path)
{
    struct stat info = {};
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0)
        return PathKind::Missing;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

bool IsWritableFolder(const char* path)
{
    return GetPathKind(path) == PathKind::Folder && access(path, W_OK | X_OK) == 0;
}

FileStatus GetFileStatus(const char* path, uint64_t& size)
{
    size = 0;
    struct stat info = {};
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0)
        return FileStatus::Missing;
    if (S_ISDIR(info.st_mode))
        return FileStatus::Folder;
    if (!S_ISREG(info.st_mode))
        return FileStatus::Other;
    size = static_cast<uint64_t>(info.st_size);
    return FileStatus::Regular;
}

bool GetFileSize(const char* path, uint64_t& size)
{
    struct stat info = {};
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool ListFolder(const char* path, std::vector<FolderEntry>& entries)
{
    DIR* folder = path != nullptr ? opendir(path) : nullptr;
    if (folder == nullptr)
        return false;
    const std::string base(path);
    while (const dirent* entry = readdir(folder)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            isFolder = GetPathKind((base + "/" + name).c_str()) == PathKind::Folder;
        entries.push_back(FolderEntry{name, isFolder});
    }
    closedir(folder);
    return true;
}

bool MatchFileSpec(const char* name, const char* pattern)
{
    if (name == nullptr || pattern == nullptr)
        return false;
    // Brackets and backslashes are ordinary characters in a file spec.
    std::string escaped;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '[')
            escaped += "[[]";
        else
            escaped += *p;
    }
    return fnmatch(escaped.c_str(), name, FNM_NOESCAPE | FNM_CASEFOLD) == 0;
}

void LocalDate(int& year, int& month, int& day)
{
    const time_t now = time(nullptr);
    struct tm local
    {};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

std::FILE* OpenFile(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(path, mode);
}

FileReadResult ReadWholeFileIfPresent(const std::string& path, uint64_t maxBytes, std::string& content)
{
    content.clear();
    // Non-blocking, so a FIFO planted at path cannot hold the caller until a writer comes.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? FileReadResult::Missing : FileReadResult::Failed;
    struct stat info = {};
    bool ok =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
    char chunk[4096];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        content.append(chunk, static_cast<size_t>(got));
        // The file may grow after the size check.
        ok = content.size() <= maxBytes;
    }
    close(fd);
    if (!ok)
        content.clear();
    return ok ? FileReadResult::Read : FileReadResult::Failed;
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& content)
{
    return ReadWholeFileIfPresent(path, maxBytes, content) == FileReadResult::Read;
}

namespace {

// As many links as the system itself follows in one path before it gives up.
constexpr int kMaxLinkHops = 40;

// The folder part of path with its trailing '/', or "" for a bare name.
std::string FolderPrefixOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The system's rule for following a link on open (protected symlinks): a link in a sticky
// folder that anyone may write is followed only when it belongs to the follower or to the
// folder's owner, so another user cannot aim a shared folder's name at the caller's files.
bool MayFollowLink(const std::string& link, const struct stat& linkInfo)
{
    const std::string folder = FolderPrefixOf(link);
    struct stat folderInfo = {};
    if (stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0)
        return false;
    const bool sharedSticky = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return !sharedSticky || linkInfo.st_uid == geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

// The path a write to path lands on after following symbolic links (path itself when it
// is none), with what is there now; exists false when nothing is. False for a loop, a
// link that may not be followed or a path that cannot be examined.
bool ResolveWriteTarget(const std::string& path, std::string& target, struct stat& info, bool& exists)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (lstat(target.c_str(), &info) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return true;
        }
        if (!MayFollowLink(target, info))
            return false;
        std::string next(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), &next[0], next.size());
        if (length <= 0 || static_cast<size_t>(length) >= next.size())
            return false;
        next.resize(static_cast<size_t>(length));
        target = next[0] == '/' ? next : FolderPrefixOf(target) + next;
    }
    return false; // ELOOP
}

bool WriteAll(int fd, const std::string& content)
{
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t result = write(fd, content.data() + written, content.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += static_cast<size_t>(result);
    }
    return true;
}

// Gives the replacement the old file's owner, group and permission bits, as far as the
// process may. Ownership first: changing it clears the set-user and set-group bits, which
// are given back only together with the owner and group they belong to.
bool KeepAttributes(int fd, const struct stat& old)
{
    const bool ownerKept = fchown(fd, old.st_uid, old.st_gid) == 0;
    return fchmod(fd, old.st_mode & (ownerKept ? 07777 : 01777)) == 0;
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode)
{
    std::string target;
    struct stat old = {};
    bool exists = false;
    if (path.empty() || !ResolveWriteTarget(path, target, old, exists))
        return false;
    // Only a plain file the caller may write is replaced: a folder, device or FIFO at that
    // name, or a file it may only read, stays as it is.
    if (exists && (!S_ISREG(old.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = exists ? KeepAttributes(fd, old) : fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ok && WriteAll(fd, content);
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

FileLock::FileLock(const std::string& path) : m_handle(kNoLock)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    int result;
    do {
        result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return;
    }
    m_handle = fd;
}

FileLock::~FileLock()
{
    if (m_handle != kNoLock)
        close(static_cast<int>(m_handle));
}

} // namespace ZtPlatform
