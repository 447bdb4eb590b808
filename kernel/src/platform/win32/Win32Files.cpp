#include "Win32Text.h"
#include "ZtPlatformFiles.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <cctype>

namespace ZtPlatform {

namespace {

std::string KnownFolder(REFKNOWNFOLDERID folder)
{
    PWSTR path = nullptr;
    std::string result;
    if (SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        result = Win32::WideToAnsiPath(path);
    CoTaskMemFree(path);
    return result;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Length of the part of a path that names a drive or a share ("C:", "\\server\share"),
// which is never created.
size_t RootLength(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':')
        return 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t cut = path.find_first_of("/\\", 2);
        cut = cut == std::string::npos ? path.size() : path.find_first_of("/\\", cut + 1);
        return cut == std::string::npos ? path.size() : cut;
    }
    return 0;
}

bool CaseFoldEqual(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

// Both live in the user's profile, whose folders only the user can enter.
std::string UserDataDir()
{
    return KnownFolder(FOLDERID_LocalAppData);
}

std::string UserConfigDir()
{
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::string UserStateDir()
{
    return KnownFolder(FOLDERID_LocalAppData);
}

bool IsSystemFolder(const std::string& path)
{
    auto folded = [](std::string text) {
        for (char& c : text)
            c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
        while (!text.empty() && text.back() == '\\')
            text.pop_back();
        return text;
    };
    const std::string given = folded(path);
    static const KNOWNFOLDERID* const systemFolders[] = {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86,
                                                         &FOLDERID_Windows};
    for (const KNOWNFOLDERID* known : systemFolders) {
        const std::string folder = folded(KnownFolder(*known));
        if (!folder.empty() && given.compare(0, folder.size(), folder) == 0 &&
            (given.size() == folder.size() || given[folder.size()] == '\\'))
            return true;
    }
    return false;
}

bool MakeDirectories(const std::string& path, unsigned)
{
    // Windows has no mode bits: a new folder takes the access list of its parent.
    if (path.empty())
        return false;
    for (size_t cut = path.find_first_of("/\\", RootLength(path) + 1);;
         cut = path.find_first_of("/\\", cut + 1)) {
        const std::string prefix = path.substr(0, cut);
        if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
            GetPathKind(prefix.c_str()) != PathKind::Folder)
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
    CreateDirectoryA(path, nullptr);
    return GetPathKind(path) == PathKind::Folder;
}

PathKind GetPathKind(const char* path)
{
    if (path == nullptr || *path == '\0')
        return PathKind::Missing;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

bool IsWritableFolder(const char* path)
{
    if (GetPathKind(path) != PathKind::Folder)
        return false;
    // Access lists decide, and the only sure answer is a try: a probe file that removes itself.
    static std::atomic<unsigned> counter{0};
    const std::string probe = std::string(path) + "\\.write-probe-" + std::to_string(GetCurrentProcessId()) +
                              "-" + std::to_string(counter++);
    const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

FileStatus GetFileStatus(const char* path, uint64_t& size)
{
    size = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path == nullptr || *path == '\0' || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return FileStatus::Missing;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileStatus::Folder;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return FileStatus::Other;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return FileStatus::Regular;
}

bool GetFileSize(const char* path, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path == nullptr || *path == '\0' || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool ListFolder(const char* path, std::vector<FolderEntry>& entries)
{
    if (path == nullptr || *path == '\0')
        return false;
    const std::string pattern = std::string(path) + "\\*";
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND && GetPathKind(path) == PathKind::Folder;
    do {
        const std::string name(found.cFileName);
        if (name == "." || name == "..")
            continue;
        entries.push_back(FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

bool MatchFileSpec(const char* name, const char* pattern)
{
    if (name == nullptr || pattern == nullptr)
        return false;
    // Greedy match with one back-track point: the last '*' seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || CaseFoldEqual(*pattern, *name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void LocalDate(int& year, int& month, int& day)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
    day = now.wDay;
}

FileReadResult ReadWholeFileIfPresent(const std::string& path, uint64_t maxBytes, std::string& content)
{
    content.clear();
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileReadResult::Missing
                                                                              : FileReadResult::Failed;
    }
    LARGE_INTEGER size;
    // Only files on disk: a pipe or device at path could hold the reader.
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
              static_cast<uint64_t>(size.QuadPart) <= maxBytes;
    char chunk[4096];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof(chunk), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        content.append(chunk, got);
        // The file may grow after the size check.
        ok = content.size() <= maxBytes;
    }
    CloseHandle(file);
    if (!ok)
        content.clear();
    return ok ? FileReadResult::Read : FileReadResult::Failed;
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& content)
{
    return ReadWholeFileIfPresent(path, maxBytes, content) == FileReadResult::Read;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode)
{
    const DWORD existing = GetFileAttributesA(path.c_str());
    const bool exists = existing != INVALID_FILE_ATTRIBUTES;
    // Only a plain file the caller may write is replaced.
    if (exists &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    // A new file for the user only gets an access list that says so; others take their
    // folder's. An existing file keeps its own (ReplaceFile carries it over).
    SECURITY_ATTRIBUTES* security = nullptr;
    if (!exists && (mode & 077) == 0) {
        security = Win32::UserOnlySecurity();
        if (security == nullptr)
            return false;
    }
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++) + ".tmp";
    const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < content.size()) {
        const size_t left = content.size() - written;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD done = 0;
        ok = WriteFile(file, content.data() + written, chunk, &done, nullptr) && done > 0;
        written += done;
    }
    ok = ok && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (ok && exists)
        ok = ReplaceFileA(path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr);
    else if (ok)
        ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileA(temporary.c_str());
    return ok;
}

FileLock::FileLock(const std::string& path) : m_handle(kNoLock)
{
    SECURITY_ATTRIBUTES* security = Win32::UserOnlySecurity();
    if (security == nullptr)
        return;
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, security,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED whole = {};
    // Blocks until the holder (another handle, thread or process) lets go.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(file);
        return;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
}

FileLock::~FileLock()
{
    if (m_handle != kNoLock)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

} // namespace ZtPlatform
