/*
 * Reads and writes typed values under SOFTWARE keys and manages auto-start entries, all through
 * the platform registry layer. Each value call maps the caller's kind to a stored kind with
 * StoredKind, builds the full key with KeyPath, then hands the name, buffer and size to the
 * platform read or write. Auto-start calls only check their arguments and pass them on.
 */
#include <ZtRobotKernel/ZtRobotRegUtils.h>

#include "ZtPlatformRegistry.h"

#include <string>

namespace ZtRobotRegUtils {

namespace {

constexpr char kSoftwareKey[] = "SOFTWARE\\";

// Both DWORD kinds share one 32-bit stored kind; any other kind returns false, so the value calls
// fail before touching the registry.
bool StoredKind(EZtRegKeyType kind, ZtPlatform::RegistryKind& out)
{
    switch (kind) {
    case ZT_REG_KEY_BINARY:
        out = ZtPlatform::RegistryKind::Binary;
        return true;
    case ZT_REG_KEY_STRING:
        out = ZtPlatform::RegistryKind::Text;
        return true;
    case ZT_REG_KEY_DWORD:
    case ZT_REG_KEY_DWORD_ALT:
        out = ZtPlatform::RegistryKind::Number32;
        return true;
    case ZT_REG_KEY_QWORD:
        out = ZtPlatform::RegistryKind::Number64;
        return true;
    }
    return false;
}

// Parts are joined with nothing between them: a sub-key's part starts with '\'.
std::string KeyPath(const char* part1, const char* part2)
{
    // Null parts count as empty, so part1 "Robot" and part2 "\\Settings" give
    // "SOFTWARE\\Robot\\Settings", and two nulls give just "SOFTWARE\\".
    return std::string(kSoftwareKey) + (part1 != nullptr ? part1 : "") + (part2 != nullptr ? part2 : "");
}

} // namespace

bool GetRegVal(const char* part1, const char* part2, const char* valueName, EZtRegKeyType kind, void* data,
               uint32 size)
{
    ZtPlatform::RegistryKind stored;
    if (!StoredKind(kind, stored))
        return false;
    // A null value name becomes the empty name; every read result other than Ok, of any sort, is
    // reported as false.
    return ZtPlatform::RegistryRead(KeyPath(part1, part2), valueName != nullptr ? valueName : "", stored,
                                    data, size) == ZtPlatform::RegistryReadResult::Ok;
}

bool SetRegVal(const char* part1, const char* part2, const char* valueName, EZtRegKeyType kind, void* data,
               uint32 size)
{
    ZtPlatform::RegistryKind stored;
    if (!StoredKind(kind, stored))
        return false;
    return ZtPlatform::RegistryWrite(KeyPath(part1, part2), valueName != nullptr ? valueName : "", stored,
                                     data, size);
}

bool EnableAutoRun(const char* name, const char* command, bool enable)
{
    if (name == nullptr || command == nullptr)
        return false;
    return enable ? ZtPlatform::WriteAutoStart(name, command) : ZtPlatform::RemoveAutoStart(name);
}

bool IsEnableAutoRun(const char* name, const char* command)
{
    std::string stored;
    if (name == nullptr || command == nullptr || !ZtPlatform::ReadAutoStart(name, stored))
        return false;
    // Enabled means the stored command matches the given one exactly, byte for byte; an entry with
    // another command counts as disabled.
    return stored == command;
}

} // namespace ZtRobotRegUtils
