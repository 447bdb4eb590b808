/*
 * Finds the work, profile and debug folders and builds file paths in fixed-size buffers, along
 * with plain file helpers. The work folder is the executable's folder, worked out once and forced
 * at load; the profile and debug folders are built on first use under one mutex, and each is
 * created on disk the first time. Every path goes through FormatPath, which gives the empty text
 * when a result would not fit ZT_PATH_BUFFER_SIZE. The file helpers report with 0 and -1, except
 * GetFileSize, which gives 0 for a missing file.
 */
#include <ZtRobotKernel/ZtRobotUtils.h>

#include "ZtPlatform.h"
#include "ZtPlatformFiles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace ZtRobotUtils {

namespace {

// Paths are joined with the system's own separator ('\\' on Windows).
constexpr char kProfileFolderName[] = ZT_PLATFORM_SEPARATOR "VaRARavov";
constexpr char kDebugFolderName[] = ZT_PLATFORM_SEPARATOR "Debug";

// Guards g_profileDir and g_debugDir; the work folder never changes after load.
std::mutex g_foldersMutex;
// Empty means not built yet; GetProfileDir fills it once and never clears it.
std::string g_profileDir;
// Empty means not built yet: SetDebugDir with null or "" makes the next GetDebugDir rebuild the
// default under the work folder. A pointer from GetDebugDir stays valid only until the next
// SetDebugDir.
std::string g_debugDir;

const std::string& WorkDir()
{
    // A function-local static is built on the first call only, and thread-safely, whichever file's
    // code calls first.
    static const std::string workDir = ZtPlatform::ExecutableDir();
    return workDir;
}

// Fixed at load, as callers expect it before any of their code runs.
const bool g_workDirKnown = !WorkDir().empty();

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

const char* LastSeparator(const char* path)
{
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (IsSeparator(*p))
            last = p;
    }
    return last;
}

// Formats into a ZT_PATH_BUFFER_SIZE buffer; a result that does not fit leaves "" and false.
bool FormatPath(char* out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(out, ZT_PATH_BUFFER_SIZE, format, arguments);
    va_end(arguments);
    // vsnprintf gives the length the full text needs, so a length equal to the buffer size means
    // the terminator would not fit.
    if (length < 0 || length >= ZT_PATH_BUFFER_SIZE) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void MakeFilePath(const std::string& folder, const char* name, char* out)
{
    // A null out does nothing, and a null name gives the folder followed by a lone separator.
    if (out != nullptr)
        FormatPath(out, "%s" ZT_PLATFORM_SEPARATOR "%s", folder.c_str(), name != nullptr ? name : "");
}

} // namespace

const char* GetWorkDir()
{
    return WorkDir().c_str();
}

const char* GetProfileDir()
{
    std::lock_guard<std::mutex> guard(g_foldersMutex);
    if (g_profileDir.empty()) {
        // The folder is made only when the user data folder is known, as that is when the path is
        // longer than the separator and folder name alone.
        g_profileDir = ZtPlatform::UserDataDir() + kProfileFolderName;
        // The data folder itself may not exist yet in a fresh home.
        if (g_profileDir.size() > sizeof(kProfileFolderName) - 1)
            ZtPlatform::MakeDirectories(g_profileDir, 0700);
    }
    return g_profileDir.c_str();
}

const char* GetDebugDir()
{
    std::lock_guard<std::mutex> guard(g_foldersMutex);
    if (g_debugDir.empty()) {
        g_debugDir = WorkDir() + kDebugFolderName;
        ZtPlatform::MakeDirectory(g_debugDir.c_str());
    }
    return g_debugDir.c_str();
}

void SetDebugDir(const char* folder)
{
    std::lock_guard<std::mutex> guard(g_foldersMutex);
    g_debugDir = folder != nullptr ? folder : "";
}

void MakeWorkFilePath(const char* name, char* out)
{
    MakeFilePath(WorkDir(), name, out);
}

void MakeProfile(const char* name, char* out)
{
    MakeFilePath(GetProfileDir(), name, out);
}

void MakeDebugFile(const char* name, char* out)
{
    MakeFilePath(GetDebugDir(), name, out);
}

// Tries the numbers 0, 1, 2 and so on with the current local date: prefix "log" and extension
// "txt" give log_YYYY_MM_DD_0.txt, then _1, and the first name that is not an existing file wins;
// a folder of that name counts as free. Out needs ZT_PATH_BUFFER_SIZE bytes.
void MakeValidFile(const char* folder, const char* prefix, const char* extension, char* out)
{
    const char* base = folder != nullptr ? folder : GetWorkDir();
    char candidate[ZT_PATH_BUFFER_SIZE];
    for (int number = 0;; ++number) {
        int year = 0;
        int month = 0;
        int day = 0;
        // The date is read again on every try.
        ZtPlatform::LocalDate(year, month, day);
        if (!FormatPath(candidate, "%s" ZT_PLATFORM_SEPARATOR "%s_%04d_%02d_%02d_%d.%s", base,
                        prefix != nullptr ? prefix : "", year, month, day, number,
                        extension != nullptr ? extension : ""))
            break; // no longer name fits either: give the empty text
        if (ZtPlatform::GetPathKind(candidate) != ZtPlatform::PathKind::File)
            break;
    }
    if (out != nullptr)
        std::memcpy(out, candidate, std::strlen(candidate) + 1);
}

int GetPureName(const char* path, char* out)
{
    if (path == nullptr || *path == '\0' || out == nullptr)
        return -1;
    const char* separator = LastSeparator(path);
    if (separator == nullptr)
        return -1;
    // A path ending in a separator gives the empty name and 0; a path with no separator gives -1.
    return FormatPath(out, "%s", separator + 1) ? 0 : -1;
}

int GetPurePath(const char* path, char* out)
{
    if (path == nullptr || *path == '\0' || out == nullptr)
        return -1;
    const char* separator = LastSeparator(path);
    if (separator == nullptr)
        return -1;
    // The separator itself is left out, so "/x" gives "", and memmove allows out to overlap path.
    const size_t length = static_cast<size_t>(separator - path);
    std::memmove(out, path, length);
    out[length] = '\0';
    return 0;
}

int IsFileExist(const char* path, int)
{
    // 0 means a regular file; a folder or missing path gives -1, and the second argument is
    // ignored.
    return ZtPlatform::GetPathKind(path) == ZtPlatform::PathKind::File ? 0 : -1;
}

uint32 GetFileSize(const char* path)
{
    uint64_t size = 0;
    // A missing file and an empty one both give 0.
    return ZtPlatform::GetFileSize(path, size) ? static_cast<uint32>(size) : 0;
}

// With a null buffer only the size is reported; an empty or missing file gives -1. The buffer
// needs GetFileSize bytes, and no terminator is added.
int ReadFile(const char* path, char* buffer, int* size)
{
    const int32 fileSize = static_cast<int32>(GetFileSize(path));
    if (fileSize < 1)
        return -1;
    if (buffer != nullptr) {
        std::FILE* file = ZtPlatform::OpenFile(path, "rb");
        if (file == nullptr)
            return -1;
        // Never more than the size the caller was given, even if the file grew meanwhile.
        const size_t read = std::fread(buffer, 1, static_cast<size_t>(fileSize), file);
        std::fclose(file);
        if (read != static_cast<size_t>(fileSize))
            return -1;
    }
    if (size != nullptr)
        *size = fileSize;
    return 0;
}

// "wb" truncates any existing file; empty data is refused, and the last argument is ignored.
int WriteFile(const char* path, const char* data, uint32 length, bool)
{
    if (path == nullptr || data == nullptr || length == 0)
        return -1;
    std::FILE* file = ZtPlatform::OpenFile(path, "wb");
    if (file == nullptr)
        return -1;
    // Success needs the whole length written, flushed and closed.
    const bool written = std::fwrite(data, 1, length, file) == length && std::fflush(file) == 0;
    return std::fclose(file) == 0 && written ? 0 : -1;
}

// Walks folder recursively and appends each matching file's full path to found, which is never
// cleared first.
void FindFile(const char* folder, const char* extension, std::vector<std::string>& found)
{
    if (folder == nullptr || extension == nullptr)
        return;
    char pattern[ZT_PATH_BUFFER_SIZE];
    if (!FormatPath(pattern, "*.%s", extension))
        return;
    std::vector<ZtPlatform::FolderEntry> entries;
    if (!ZtPlatform::ListFolder(folder, entries))
        return;
    char path[ZT_PATH_BUFFER_SIZE];
    for (const ZtPlatform::FolderEntry& entry : entries) {
        // Every path must fit the buffer, which also bounds the depth of a looping link.
        if (entry.name[0] == '.' ||
            !FormatPath(path, "%s" ZT_PLATFORM_SEPARATOR "%s", folder, entry.name.c_str()))
            continue;
        if (entry.isFolder)
            FindFile(path, extension, found);
        else if (MatchWildcard(entry.name.c_str(), pattern))
            found.push_back(path);
    }
}

bool MatchWildcard(const char* name, const char* pattern)
{
    return ZtPlatform::MatchFileSpec(name, pattern);
}

void UseUtf8Console()
{
    ZtPlatform::UseUtf8Console();
}

} // namespace ZtRobotUtils
