#pragma once

// Folders and files as the utilities need them: the user's standard folders, folder
// listing, file-spec matching, the local date, and whole-file reads and atomic writes.
// No state: every function may be called from any thread. Paths are UTF-8 on every system
// (Windows: passed to the wide system calls, long ones in the "\\?\" form, so neither the
// ANSI code page nor the 260-character limit applies).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ZtPlatform {

// The separator the system's own paths use; both '/' and '\\' are read on Windows.
#ifdef _WIN32
#define ZT_PLATFORM_SEPARATOR "\\"
#else
#define ZT_PLATFORM_SEPARATOR "/"
#endif

// $XDG_DATA_HOME, or ~/.local/share (Windows: the local application-data folder); "" when
// neither is known.
std::string UserDataDir();

// $XDG_CONFIG_HOME, or ~/.config (Windows: the roaming application-data folder); "" when
// neither is known.
std::string UserConfigDir();

// $XDG_STATE_HOME, or ~/.local/state (Windows: the local application-data folder); "" when
// neither is known. For files a program keeps between runs that are not settings (logs).
std::string UserStateDir();

// Whether path is, or lies inside, a folder of the system's own installed software, where
// a program keeps nothing it writes as it runs: on POSIX systems /usr, /bin, /sbin, /lib*,
// /opt, /etc and /boot; on Windows the program-files folders and the Windows folder. Compares
// the text only (an absolute path with either separator on Windows); path must have its
// symbolic links resolved by the caller when that matters.
bool IsSystemFolder(const std::string& path);

// Creates path and any missing parents with mode (existing folders are kept as they are;
// Windows has no modes: new folders take their parent's access list). Either separator.
bool MakeDirectories(const std::string& path, unsigned mode);

// Creates one folder level; true when it exists afterwards.
bool MakeDirectory(const char* path);

enum class PathKind
{
    Missing,
    File, // anything that is not a folder
    Folder,
};
PathKind GetPathKind(const char* path);

// Whether this process may create files in the folder at path, as the system decides it
// for the process (owner, groups, access lists); false when path is missing or not a
// folder. A file-system lookup only: does not create, open or wait.
bool IsWritableFolder(const char* path);

// What stands at path, symbolic links followed. size is the file's length for Regular and 0
// otherwise. A file-system lookup only: does not open, so a pipe or device never blocks it.
enum class FileStatus
{
    Missing,
    Folder,
    Regular,
    Other, // a device, pipe or socket
};
FileStatus GetFileStatus(const char* path, uint64_t& size);

// Size of a file (not a folder); false when missing or a folder.
bool GetFileSize(const char* path, uint64_t& size);

struct FolderEntry
{
    std::string name;
    bool isFolder;
};
// The entries of a folder without "." and "..", in the file system's order.
bool ListFolder(const char* path, std::vector<FolderEntry>& entries);

// The shell's file-spec match: '*' any run, '?' one character, letters without regard to
// case, every other character literal.
bool MatchFileSpec(const char* name, const char* pattern);

// Today's local date.
void LocalDate(int& year, int& month, int& day);

// std::fopen with a path in UTF-8 on every system (Windows' own fopen reads the ANSI code
// page, where most scripts' names cannot be written).
std::FILE* OpenFile(const char* path, const char* mode);

#ifdef _WIN32
// A UTF-8 path as the system's wide file functions take it, of any length: for code that
// opens files through a library of its own (the log's), which then takes wide names.
std::wstring NativePath(const std::string& path);
#endif

// Reads a whole file of at most maxBytes; false when it cannot be read or is larger.
bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& content);

enum class FileReadResult
{
    Read,    // content holds the whole file
    Missing, // nothing exists at path (nor, possibly, the folder it would be in)
    Failed,  // something exists at path but could not be read whole: no permission, not a
             // regular file, larger than maxBytes, or a read error
};
// ReadWholeFile that tells a missing file from one that exists and cannot be read, so a
// read-modify-write never mistakes an unreadable file for an empty one.
FileReadResult ReadWholeFileIfPresent(const std::string& path, uint64_t maxBytes, std::string& content);

// Replaces path with content through a temporary file beside it and a rename, so readers
// see the old or the new file, never a part; false (and nothing changed) on any failure.
// - A new file gets mode (e.g. 0600) whatever the process's file-creation mask.
// - Only a regular file that the caller may write is replaced; anything else at path fails.
// - An existing file keeps its permission bits (mode is not used), and its owner and group
//   where the process may set them; otherwise the new file is the writer's, as an editor's
//   save would leave it.
// - A symbolic link (or a chain of them) is written through: the file it leads to is
//   replaced and the link itself stays; a link that leads nowhere gets its target made.
//   A link that the system would not follow on open (one in a sticky world-writable folder
//   owned neither by the caller nor by the folder's owner) fails instead.
// On Windows a new file whose mode has no group and other bits gets an access list for the
// current user only, and an existing file keeps its access list and attributes.
bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode);

// Holds an exclusive lock on a lock file (created with mode 0600) while it lives, across
// threads and processes.
class FileLock
{
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool IsLocked() const { return m_handle != kNoLock; }

  private:
    static constexpr intptr_t kNoLock = -1;
    intptr_t m_handle; // a file descriptor or a file HANDLE
};

} // namespace ZtPlatform
