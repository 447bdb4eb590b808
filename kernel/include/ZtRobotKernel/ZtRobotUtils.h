#pragma once

/// @file
/// The program's work, profile and debug folders, file names made from them, and small
/// file helpers. Paths are byte strings joined with '/'; both '/' and '\' are taken as
/// separators where a path is taken apart. Formatted paths go into caller buffers of
/// ZT_PATH_BUFFER_SIZE bytes; a path that does not fit is never written past the buffer:
/// the call gives -1 or an empty text instead.
///
/// Thread safety: the folder texts are guarded by one lock, so the calls may overlap; a
/// pointer returned by GetDebugDir stays valid until the next SetDebugDir.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>
#include <vector>

/// The size of the caller's buffers for paths.
#define ZT_PATH_BUFFER_SIZE 256

/// The program's folders, paths made from them and small file helpers.
namespace ZtRobotUtils {

/// @return the folder of the running executable (not of this library), without a trailing
///         separator; owned by the library.
ZTROBOT_KERNEL_API const char* GetWorkDir();

/// @return the user's data folder + "/VaRARavov", created on first use; owned by the
///         library.
ZTROBOT_KERNEL_API const char* GetProfileDir();

/// @return the debug folder: by default the work folder + "/Debug", created on first use;
///         owned by the library, valid until the next SetDebugDir.
ZTROBOT_KERNEL_API const char* GetDebugDir();

/// Replaces the debug folder (not created).
/// @param folder the new folder; an empty text restores the default.
ZTROBOT_KERNEL_API void SetDebugDir(const char* folder);

/// A path in the work folder: out = work folder + "/" + name.
/// @param name the file's name.
/// @param out the caller's buffer of ZT_PATH_BUFFER_SIZE bytes; may be null.
ZTROBOT_KERNEL_API void MakeWorkFilePath(const char* name, char* out);
/// A path in the profile folder, as MakeWorkFilePath.
/// @param name the file's name.
/// @param out the caller's buffer of ZT_PATH_BUFFER_SIZE bytes; may be null.
ZTROBOT_KERNEL_API void MakeProfile(const char* name, char* out);
/// A path in the debug folder, as MakeWorkFilePath.
/// @param name the file's name.
/// @param out the caller's buffer of ZT_PATH_BUFFER_SIZE bytes; may be null.
ZTROBOT_KERNEL_API void MakeDebugFile(const char* name, char* out);

/// The first free "<folder>/<prefix>_YYYY_MM_DD_<n>.<extension>" (n from 0) with today's
/// date. The file is not created.
/// @param folder the folder; null means the work folder.
/// @param prefix the name's beginning.
/// @param extension the name's end, without the dot.
/// @param out the caller's buffer of ZT_PATH_BUFFER_SIZE bytes.
ZTROBOT_KERNEL_API void MakeValidFile(const char* folder, const char* prefix, const char* extension,
                                      char* out);

/// The name part of a path.
/// @param path the path.
/// @param out receives the text after the last separator.
/// @return 0; -1 for an empty path or none.
ZTROBOT_KERNEL_API int GetPureName(const char* path, char* out);

/// The folder part of a path.
/// @param path the path.
/// @param out receives the text before the last separator; must hold the whole path.
/// @return 0; -1 for an empty path or none.
ZTROBOT_KERNEL_API int GetPurePath(const char* path, char* out);

/// Whether a file exists.
/// @param path the path.
/// @param unused ignored.
/// @return 0 when the path exists and is not a folder, else -1.
ZTROBOT_KERNEL_API int IsFileExist(const char* path, int unused = 0);

/// A file's size.
/// @param path the path.
/// @return the low 32 bits of the file's size; 0 for a missing path or a folder.
ZTROBOT_KERNEL_API uint32 GetFileSize(const char* path);

/// Reads a whole file.
/// @param path the path.
/// @param buffer the caller's buffer of at least the file's size, or null for the size only.
/// @param size receives the file's size; may be null.
/// @return 0; -1 for a missing, empty or 2 GiB and larger file, or when the file cannot be
///         read whole (size is then untouched).
ZTROBOT_KERNEL_API int ReadFile(const char* path, char* buffer, int* size);

/// Replaces a file's content.
/// @param path the path.
/// @param data the bytes.
/// @param length how many.
/// @param unused ignored.
/// @return 0; -1 for null arguments, a zero length, or when the file cannot be written.
ZTROBOT_KERNEL_API int WriteFile(const char* path, const char* data, uint32 length, bool unused = false);

/// Finds files by extension, subfolders included, skipping every name that begins with '.'.
/// @param folder where to look.
/// @param extension the extension, without the dot.
/// @param found the caller's list; "<folder>/<name>" of every match is appended.
ZTROBOT_KERNEL_API void FindFile(const char* folder, const char* extension, std::vector<std::string>& found);

/// The shell's file-spec match: '*' any run, '?' one character, letters without regard to case.
/// @param name the name to test.
/// @param pattern the file spec.
/// @return whether name matches.
ZTROBOT_KERNEL_API bool MatchWildcard(const char* name, const char* pattern);

/// Makes the console show this program's UTF-8 output as text: a Windows console reads
/// output in its own code page, so a command-line program that prints UTF-8 calls this once
/// at its start. The console's own code page comes back when the program exits (or is ended
/// by Ctrl+C, Ctrl+Break or closing the console), since the console is the shell's too.
/// Nothing to do elsewhere. Thread: the program's main thread, before it prints.
ZTROBOT_KERNEL_API void UseUtf8Console();

} // namespace ZtRobotUtils
