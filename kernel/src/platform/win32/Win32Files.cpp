/*
 * Carries the platform's file calls on Windows: paths arrive as UTF-8 and go through
 * Win32::WidePath before each wide API call, and names coming back are turned into UTF-8. It finds
 * per-user folders, tells files from folders, creates folder chains, decides writability by
 * running the system's own access check, lists folders and matches '*' and '?' patterns without
 * regard to case. Whole files are read under a size cap and replaced by writing a uniquely named
 * temporary file beside the target and swapping it in; the atomic counter naming those temporaries
 * is the only shared state. FileLock keeps an exclusive lock for as long as its handle in m_handle
 * stays open.
 */
#include "Win32Text.h"
#include "ZtPlatformFiles.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <cctype>
#include <vector>

namespace ZtPlatform {

namespace {

// Gives the folder as UTF-8, or "" when the lookup fails.
std::string KnownFolder(REFKNOWNFOLDERID folder)
{
    PWSTR path = nullptr;
    std::string result;
    if (SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        result = Win32::WideToUtf8(path);
    // Freed on every path, since the call may allocate even when it fails; freeing null does
    // nothing.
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
    // A share name ends at the separator after its second part: "\\srv\share\dir" gives 11, and
    // "\\srv\share" gives its whole length.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t cut = path.find_first_of("/\\", 2);
        cut = cut == std::string::npos ? path.size() : path.find_first_of("/\\", cut + 1);
        return cut == std::string::npos ? path.size() : cut;
    }
    return 0;
}

bool CaseFoldEqual(char a, char b)
{
    // The cast keeps negative char values out of tolower; UTF-8 bytes are compared one by one, so
    // only single-byte letters fold.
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
    // Same folder as UserDataDir, so data and state share one place.
    return KnownFolder(FOLDERID_LocalAppData);
}

bool IsSystemFolder(const std::string& path)
{
    // Lowercases, turns '/' into '\' and drops trailing separators: "C:/Program Files/App/"
    // becomes "c:\program files\app".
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
    // The folders are looked up again on each call.
    for (const KNOWNFOLDERID* known : systemFolders) {
        const std::string folder = folded(KnownFolder(*known));
        // Empty results are skipped so a failed lookup matches nothing. The separator test keeps
        // "c:\program files2" from matching "c:\program files".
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
    // The first cut comes after the root, so a drive or share is never created: "C:\a\b" has root
    // length 2, so the search starts at index 3 and yields "C:\a", then npos gives "C:\a\b"
    // itself.
    for (size_t cut = path.find_first_of("/\\", RootLength(path) + 1);;
         cut = path.find_first_of("/\\", cut + 1)) {
        const std::string prefix = path.substr(0, cut);
        // A prefix that already exists, or cannot be created but is a folder (such as a protected
        // parent), is passed over.
        if (!CreateDirectoryW(Win32::WidePath(prefix).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS && GetPathKind(prefix.c_str()) != PathKind::Folder)
            return false;
        if (cut == std::string::npos)
            break;
    }
    // An existing file with the path's name would pass the loop as ERROR_ALREADY_EXISTS; this
    // final check returns false for it.
    return GetPathKind(path.c_str()) == PathKind::Folder;
}

bool MakeDirectory(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    // The create result is ignored: the kind check below makes an existing folder succeed and an
    // existing file fail.
    CreateDirectoryW(Win32::WidePath(path).c_str(), nullptr);
    return GetPathKind(path) == PathKind::Folder;
}

PathKind GetPathKind(const char* path)
{
    if (path == nullptr || *path == '\0')
        return PathKind::Missing;
    const DWORD attributes = GetFileAttributesW(Win32::WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

bool IsWritableFolder(const char* path)
{
    if (GetPathKind(path) != PathKind::Folder)
        return false;
    const std::wstring folder = Win32::WidePath(path);
    // A folder on a read-only volume takes nothing whatever its access list says.
    wchar_t volume[MAX_PATH];
    DWORD volumeFlags = 0;
    // If the volume lookup fails, volumeFlags stays 0 and the answer comes from the access check
    // below.
    if (GetVolumePathNameW(folder.c_str(), volume, MAX_PATH) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
        (volumeFlags & FILE_READ_ONLY_VOLUME) != 0)
        return false;
    // A volume without access lists (FAT) lets anyone write to a folder that is not read-only.
    if (volumeFlags != 0 && (volumeFlags & FILE_PERSISTENT_ACLS) == 0)
        return true;
    // The folder's access list asked for the right to add a file, as the system would decide it
    // for this process's token.
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    // The first call only reports the descriptor's size in needed; 0 means it could not be read.
    GetFileSecurityW(folder.c_str(), parts, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<char> descriptor(needed);
    if (!GetFileSecurityW(folder.c_str(), parts, descriptor.data(), needed, &needed))
        return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token))
        return false;
    HANDLE impersonation = nullptr;
    // AccessCheck takes an impersonation token, so the process's primary token is duplicated at
    // that level; both handles are closed on every path.
    const bool duplicated = DuplicateToken(token, SecurityImpersonation, &impersonation);
    CloseHandle(token);
    if (!duplicated)
        return false;
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD wanted = FILE_ADD_FILE;
    // Maps the generic bits through the file mapping; FILE_ADD_FILE is already a specific right
    // and passes through.
    MapGenericMask(&wanted, &mapping);
    PRIVILEGE_SET privileges = {};
    DWORD privilegesLength = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    const bool checked = AccessCheck(descriptor.data(), impersonation, wanted, &mapping, &privileges,
                                     &privilegesLength, &granted, &allowed);
    CloseHandle(impersonation);
    // Writable only when the check ran and granted the right.
    return checked && allowed;
}

namespace {

// The attributes and size of what path leads to: a symbolic link or junction is followed to
// its target (opened for its attributes only, which no file on disk can block on); false
// when nothing is there.
bool FollowedAttributes(const char* path, DWORD& attributes, uint64_t& size)
{
    if (path == nullptr || *path == '\0')
        return false;
    const std::wstring wide = Win32::WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return false;
    attributes = data.dwFileAttributes;
    // High and low halves join into one count: high 1, low 16 gives 4294967312.
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return true;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder; opening the path without reparse
    // flags reaches the link's target.
    const HANDLE target = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link whose target is gone reports false, as if nothing were there.
    if (target == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool read = GetFileInformationByHandle(target, &information);
    const DWORD type = GetFileType(target);
    CloseHandle(target);
    if (!read)
        return false;
    attributes = information.dwFileAttributes;
    // Pipes, consoles and other non-disk targets are marked as devices so GetFileStatus reports
    // them as Other.
    if (type != FILE_TYPE_DISK)
        attributes |= FILE_ATTRIBUTE_DEVICE;
    size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return true;
}

} // namespace

FileStatus GetFileStatus(const char* path, uint64_t& size)
{
    // Zeroed first, so only a regular file reports a size.
    size = 0;
    DWORD attributes = 0;
    uint64_t length = 0;
    if (!FollowedAttributes(path, attributes, length))
        return FileStatus::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileStatus::Folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return FileStatus::Other;
    size = length;
    return FileStatus::Regular;
}

bool GetFileSize(const char* path, uint64_t& size)
{
    DWORD attributes = 0;
    uint64_t length = 0;
    // Devices are not rejected here, unlike in GetFileStatus.
    if (!FollowedAttributes(path, attributes, length) || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    size = length;
    return true;
}

bool ListFolder(const char* path, std::vector<FolderEntry>& entries)
{
    if (path == nullptr || *path == '\0')
        return false;
    std::wstring pattern = Win32::WidePath(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND && GetPathKind(path) == PathKind::Folder;
    do {
        const std::string name = Win32::WideToUtf8(found.cFileName);
        if (name == "." || name == "..")
            continue;
        // Entries are appended; what the vector already held is kept.
        entries.push_back(FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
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
    // Trailing stars match the empty rest, so "*" matches "" and "a*" matches "a".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void LocalDate(int& year, int& month, int& day)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    year = now.wYear;
    // Local time, with month counted from 1.
    month = now.wMonth;
    day = now.wDay;
}

std::FILE* OpenFile(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    // The mode is converted too, since _wfopen takes it wide.
    return _wfopen(Win32::WidePath(path).c_str(), Win32::Utf8ToWide(mode).c_str());
}

std::wstring NativePath(const std::string& path)
{
    return Win32::WidePath(path);
}

FileReadResult ReadWholeFileIfPresent(const std::string& path, uint64_t maxBytes, std::string& content)
{
    content.clear();
    const HANDLE file = CreateFileW(Win32::WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file or folder on the way is Missing; other errors, such as denied access or
        // sharing conflicts, are Failed.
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
    const std::wstring target = Win32::WidePath(path);
    const DWORD existing = GetFileAttributesW(target.c_str());
    const bool exists = existing != INVALID_FILE_ATTRIBUTES;
    // Only a plain file the caller may write is replaced.
    if (exists &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    // A new file for the user only gets an access list that says so; others take their
    // folder's. An existing file keeps its own (ReplaceFile carries it over).
    SECURITY_ATTRIBUTES* security = nullptr;
    // Only when no group or other bits are set: 0600 gets the user-only list, 0644 takes the
    // folder's.
    if (!exists && (mode & 077) == 0) {
        security = Win32::UserOnlySecurity();
        if (security == nullptr)
            return false;
    }
    // The process id and a counter keep temporary names apart across processes and threads, as in
    // "cfg.json.4242.0.tmp"; CREATE_NEW fails rather than reuse a name that exists.
    static std::atomic<unsigned> counter{0};
    const std::wstring temporary = Win32::WidePath(path + "." + std::to_string(GetCurrentProcessId()) + "." +
                                                   std::to_string(counter++) + ".tmp");
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < content.size()) {
        const size_t left = content.size() - written;
        // WriteFile takes a DWORD count, so writes go in pieces of at most 0x40000000 bytes.
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD done = 0;
        // done > 0 is required so a write that takes nothing cannot loop forever.
        ok = WriteFile(file, content.data() + written, chunk, &done, nullptr) && done > 0;
        written += done;
    }
    // Flushed before the swap so the new content is on disk when the name changes over.
    ok = ok && FlushFileBuffers(file);
    // CloseHandle runs first, so the handle is closed even when an earlier step failed.
    ok = CloseHandle(file) && ok;
    if (ok && exists)
        ok = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                          nullptr, nullptr);
    else if (ok)
        ok = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileW(temporary.c_str());
    return ok;
}

// Any failure below leaves m_handle as kNoLock, so the object holds no lock.
FileLock::FileLock(const std::string& path) : m_handle(kNoLock)
{
    SECURITY_ATTRIBUTES* security = Win32::UserOnlySecurity();
    if (security == nullptr)
        return;
    // OPEN_ALWAYS creates the lock file when missing; read and write sharing lets other processes
    // open it and wait for the lock.
    const HANDLE file = CreateFileW(Win32::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, security, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // Closing the handle releases the lock.
    if (m_handle != kNoLock)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

} // namespace ZtPlatform
