#pragma once

/// @file
/// Values in the current user's settings store under "SOFTWARE\" + a key path, and the
/// user's auto-start entry. Each call opens and closes the store; safe from any thread
/// and from several processes (writes are serialised with a file lock).

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>

/// How a settings value is stored.
enum EZtRegKeyType
{
    ZT_REG_KEY_BINARY = 0,    ///< raw bytes
    ZT_REG_KEY_STRING = 1,    ///< text
    ZT_REG_KEY_DWORD = 2,     ///< 32-bit number
    ZT_REG_KEY_DWORD_ALT = 3, ///< 32-bit number, stored as the same kind as ZT_REG_KEY_DWORD
    ZT_REG_KEY_QWORD = 4,     ///< 64-bit number
};

/// The current user's settings store and auto-start entries.
namespace ZtRobotRegUtils {

/// Reads value valueName of key "SOFTWARE\" + part1 + part2 into data (size bytes).
/// Any thread.
/// @param part1 the key path's first part (after "SOFTWARE\\").
/// @param part2 the key path's second part, appended to part1.
/// @param valueName the value's name.
/// @param kind how the value is stored.
/// @param data the caller's buffer.
/// @param size its size.
/// @return false when the key or value is missing, stored as another kind, or larger than
///         size.
ZTROBOT_KERNEL_API bool GetRegVal(const char* part1, const char* part2, const char* valueName,
                                  EZtRegKeyType kind, void* data, uint32 size);

/// Stores exactly size bytes from data as value valueName of the given kind, creating the
/// key as needed (for text the caller includes the NUL in size if it wants one stored).
/// Any thread.
/// @param part1 the key path's first part (after "SOFTWARE\\").
/// @param part2 the key path's second part, appended to part1.
/// @param valueName the value's name.
/// @param kind how the value is stored.
/// @param data the bytes.
/// @param size how many.
/// @return false, with nothing changed, when the values already stored cannot be read or
///         the store cannot be written.
ZTROBOT_KERNEL_API bool SetRegVal(const char* part1, const char* part2, const char* valueName,
                                  EZtRegKeyType kind, void* data, uint32 size);

/// Creates or removes the user's auto-start entry. Any thread.
/// @param name the entry's name.
/// @param command the command it runs.
/// @param enable true to create, false to remove.
/// @return whether it succeeded.
ZTROBOT_KERNEL_API bool EnableAutoRun(const char* name, const char* command, bool enable);

/// Looks for an auto-start entry. Any thread.
/// @param name the entry's name.
/// @param command the command expected.
/// @return whether the entry exists and runs exactly command (byte for byte).
ZTROBOT_KERNEL_API bool IsEnableAutoRun(const char* name, const char* command);

} // namespace ZtRobotRegUtils
