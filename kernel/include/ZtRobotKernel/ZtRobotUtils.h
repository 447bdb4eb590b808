#pragma once

// The program's work, profile and debug folders, file names made from them, and small
// file helpers. Paths are byte strings joined with '/'; both '/' and '\' are taken as
// separators where a path is taken apart. Formatted paths go into caller buffers of
// ZT_PATH_BUFFER_SIZE bytes; a path that does not fit is never written past the buffer:
// the call gives -1 or an empty text instead.
//
// Thread safety: the folder texts are guarded by one lock, so the calls may overlap; a
// pointer returned by GetDebugDir stays valid until the next SetDebugDir.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>
#include <vector>

#define ZT_PATH_BUFFER_SIZE 256

namespace ZtRobotUtils {

// Folder of the running executable (not of this library), without a trailing separator.
ZTROBOT_KERNEL_API const char* GetWorkDir();

// The user's data folder + "/VaRARavov", created on first use.
ZTROBOT_KERNEL_API const char* GetProfileDir();

// The debug folder: by default the work folder + "/Debug", created on first use.
ZTROBOT_KERNEL_API const char* GetDebugDir();

// Replaces the debug folder (not created); an empty text restores the default.
ZTROBOT_KERNEL_API void SetDebugDir(const char* folder);

// out = folder + "/" + name; out may be null.
ZTROBOT_KERNEL_API void MakeWorkFilePath(const char* name, char* out);
ZTROBOT_KERNEL_API void MakeProfile(const char* name, char* out);
ZTROBOT_KERNEL_API void MakeDebugFile(const char* name, char* out);

// out = the first free "<folder>/<prefix>_YYYY_MM_DD_<n>.<extension>" (n from 0) with
// today's date; a null folder means the work folder. The file is not created.
ZTROBOT_KERNEL_API void MakeValidFile(const char* folder, const char* prefix, const char* extension,
                                      char* out);

// 0 and out = the text after the last separator; -1 for an empty path or none.
ZTROBOT_KERNEL_API int GetPureName(const char* path, char* out);

// 0 and out = the text before the last separator (out must hold the whole path); -1 for
// an empty path or none.
ZTROBOT_KERNEL_API int GetPurePath(const char* path, char* out);

// 0 when the path exists and is not a folder, else -1.
ZTROBOT_KERNEL_API int IsFileExist(const char* path, int unused = 0);

// The low 32 bits of the file's size; 0 for a missing path or a folder.
ZTROBOT_KERNEL_API uint32 GetFileSize(const char* path);

// Stores the file's size in *size (when given) and, with a buffer of at least that many
// bytes, reads the file into it. -1 for a missing, empty or 2 GiB and larger file, or when
// the file cannot be read whole; size is then untouched.
ZTROBOT_KERNEL_API int ReadFile(const char* path, char* buffer, int* size);

// Replaces the file's content with length bytes. -1 for null arguments, a zero length, or
// when the file cannot be written.
ZTROBOT_KERNEL_API int WriteFile(const char* path, const char* data, uint32 length, bool unused = false);

// Appends "<folder>/<name>" of every file matching "*.<extension>", subfolders included,
// skipping every name that begins with '.'.
ZTROBOT_KERNEL_API void FindFile(const char* folder, const char* extension, std::vector<std::string>& found);

// The shell's file-spec match: '*' any run, '?' one character, letters without regard to case.
ZTROBOT_KERNEL_API bool MatchWildcard(const char* name, const char* pattern);

} // namespace ZtRobotUtils
