#pragma once

/// @file
/// Typed INI values addressed by one key: "section/entry" or "section\entry". The first '/'
/// separates (the first '\' only when there is no '/'); the entry is everything after it.
/// A key without a separator or without an entry reads the default and writes nothing.
/// Writes keep the rest of the file and replace it atomically. Safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>

/// Typed values of INI files, each addressed by "section/entry".
namespace ZtRobotIniFileUtils {

/// Reads a yes/no entry (a number: nonzero is true).
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param defaultValue the result for a missing entry or key.
/// @return the value.
ZTROBOT_KERNEL_API bool GetBoolValue(const char* key, const char* file, bool defaultValue);
/// Reads a whole number.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param defaultValue the result for a missing entry or key.
/// @return the value.
ZTROBOT_KERNEL_API int GetIntValue(const char* key, const char* file, int defaultValue);
/// Reads a 16-bit whole number.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param defaultValue the result for a missing entry or key.
/// @return the value, cut to 16 bits.
ZTROBOT_KERNEL_API int16 GetShortValue(const char* key, const char* file, int16 defaultValue);
/// Reads a number.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param defaultValue the result for a missing or empty entry.
/// @return the value; 0 for text that does not begin with a number.
ZTROBOT_KERNEL_API float GetFloatValue(const char* key, const char* file, float defaultValue);
/// Reads a text.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param defaultValue the result for a missing entry; null reads as "".
/// @return the value, cut to 255 bytes.
ZTROBOT_KERNEL_API std::string GetStringValue(const char* key, const char* file, const char* defaultValue);

/// Writes a yes/no entry as 1 or 0. A rewritten file keeps its mode and, where the process
/// may set them, its owner and group; a symbolic link is written through to the file it
/// leads to.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param value the value.
/// @return 0, or -1 for an unusable key, a file that cannot be written, or a file that
///         exists but cannot be read whole (its other entries would be lost); the file is
///         then left as it was.
ZTROBOT_KERNEL_API int SetBoolValue(const char* key, const char* file, bool value);
/// Writes a whole number, as SetBoolValue.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param value the value.
/// @return 0 or -1 as for SetBoolValue.
ZTROBOT_KERNEL_API int SetIntValue(const char* key, const char* file, int value);
/// Writes a text, as SetBoolValue.
/// @param key "section/entry".
/// @param file the INI file's path.
/// @param value the value.
/// @return 0 or -1 as for SetBoolValue.
ZTROBOT_KERNEL_API int SetStringValue(const char* key, const char* file, const char* value);

} // namespace ZtRobotIniFileUtils
