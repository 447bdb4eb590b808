#pragma once

// Typed INI values addressed by one key: "section/entry" or "section\entry". The first '/'
// separates (the first '\' only when there is no '/'); the entry is everything after it.
// A key without a separator or without an entry reads the default and writes nothing.
// Writes keep the rest of the file and replace it atomically. Safe from any thread.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

#include <string>

namespace ZtRobotIniFileUtils {

ZTROBOT_KERNEL_API bool GetBoolValue(const char* key, const char* file, bool defaultValue);
ZTROBOT_KERNEL_API int GetIntValue(const char* key, const char* file, int defaultValue);
ZTROBOT_KERNEL_API int16 GetShortValue(const char* key, const char* file, int16 defaultValue);
// The default for a missing or empty entry; 0 for text that does not begin with a number.
ZTROBOT_KERNEL_API float GetFloatValue(const char* key, const char* file, float defaultValue);
// Values are cut to 255 bytes; a null default reads as "".
ZTROBOT_KERNEL_API std::string GetStringValue(const char* key, const char* file, const char* defaultValue);

// 0, or -1 for an unusable key, a file that cannot be written, or a file that exists but
// cannot be read whole (its other entries would be lost); the file is then left as it was.
// A rewritten file keeps its mode and, where the process may set them, its owner and group;
// a symbolic link is written through to the file it leads to.
ZTROBOT_KERNEL_API int SetBoolValue(const char* key, const char* file, bool value);
ZTROBOT_KERNEL_API int SetIntValue(const char* key, const char* file, int value);
ZTROBOT_KERNEL_API int SetStringValue(const char* key, const char* file, const char* value);

} // namespace ZtRobotIniFileUtils
