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

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    bool ok =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
    content.clear();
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
    return ok;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t result = write(fd, content.data() + written, content.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        ok = result > 0;
        if (ok)
            written += static_cast<size_t>(result);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

FileLock::FileLock(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    if (m_fd < 0)
        return;
    int result;
    do {
        result = flock(m_fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace ZtPlatform
