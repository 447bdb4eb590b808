/*
 * Reads and writes values under the current user's registry tree, and manages entries in the
 * per-user Run key, whose commands start at logon. RegistryRead and RegistryWrite take a key path
 * relative to HKEY_CURRENT_USER and turn a RegistryKind into a registry type through RegistryType.
 * The auto-start functions work on the fixed Run key and take only names that pass IsPlainEntry.
 * Each call opens its key, does one operation and closes the key again, so nothing is kept between
 * calls.
 */
#include "ZtPlatformRegistry.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace ZtPlatform {

namespace {

constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Auto-start commands longer than this are not ours.
constexpr DWORD kMaxCommandBytes = 32 * 1024;

// Binary, and any value outside the named kinds, falls through to REG_BINARY, so such a kind is
// stored and read as raw bytes.
DWORD RegistryType(RegistryKind kind)
{
    switch (kind) {
    case RegistryKind::Text:
        return REG_SZ;
    case RegistryKind::Number32:
        return REG_DWORD;
    case RegistryKind::Number64:
        return REG_QWORD;
    case RegistryKind::Binary:
        break;
    }
    return REG_BINARY;
}

// An entry name is held to what a file name may be on every system (no separators, not
// "." or ".."), so a name that works here works everywhere.
bool IsPlainEntry(const char* name)
{
    return name != nullptr && *name != '\0' && std::strpbrk(name, "/\\\r\n") == nullptr &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace

RegistryReadResult RegistryRead(const std::string& keyPath, const char* name, RegistryKind kind, void* data,
                                uint32_t capacity)
{
    if (name == nullptr)
        return RegistryReadResult::NoKey;
    HKEY key = nullptr;
    // The key is opened, never created, so reading a path that does not exist leaves the registry
    // as it was and reports NoKey.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return RegistryReadResult::NoKey;
    DWORD type = 0;
    DWORD size = 0;
    RegistryReadResult result = RegistryReadResult::Ok;
    // A first query with no buffer learns only the type and size. The checks run in order (missing
    // value, wrong type, too large), and a zero-size value of the right kind returns Ok without
    // touching data.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        result = RegistryReadResult::NoValue;
    else if (type != RegistryType(kind))
        result = RegistryReadResult::WrongKind;
    else if (size > capacity || (data == nullptr && size > 0))
        result = RegistryReadResult::TooLarge;
    else if (size > 0) {
        // Read into a copy: the caller's data stays untouched when the value changed meanwhile.
        std::vector<BYTE> value(size);
        DWORD got = size;
        DWORD gotType = 0;
        const LONG read = RegQueryValueExA(key, name, nullptr, &gotType, value.data(), &got);
        // A value that grew past the first size makes the read fail with ERROR_MORE_DATA; it is
        // reported as TooLarge and nothing is copied.
        if (read == ERROR_MORE_DATA || (read == ERROR_SUCCESS && got > capacity))
            result = RegistryReadResult::TooLarge;
        else if (read != ERROR_SUCCESS)
            result = RegistryReadResult::NoValue;
        else if (gotType != RegistryType(kind))
            result = RegistryReadResult::WrongKind;
        else
            std::memcpy(data, value.data(), got);
    }
    RegCloseKey(key);
    return result;
}

bool RegistryWrite(const std::string& keyPath, const char* name, RegistryKind kind, const void* data,
                   uint32_t size)
{
    if (name == nullptr || (data == nullptr && size > 0))
        return false;
    HKEY key = nullptr;
    // The key path is created where missing, so a write to a new path succeeds.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExA(key, name, 0, RegistryType(kind), static_cast<const BYTE*>(data),
                                        size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

bool WriteAutoStart(const char* name, const char* command)
{
    // A line break has no place in a command line.
    if (!IsPlainEntry(name) || command == nullptr || std::strpbrk(command, "\r\n") != nullptr)
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating zero: "a.exe" is stored as 6 bytes.
    const DWORD size = static_cast<DWORD>(std::strlen(command) + 1);
    const bool written =
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

bool RemoveAutoStart(const char* name)
{
    if (!IsPlainEntry(name))
        return false;
    HKEY key = nullptr;
    // Both a missing Run key and a missing entry report false.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const bool removed = RegDeleteValueA(key, name) == ERROR_SUCCESS;
    RegCloseKey(key);
    return removed;
}

bool ReadAutoStart(const char* name, std::string& command)
{
    if (!IsPlainEntry(name))
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    // An expandable string is accepted too; its variables are returned unexpanded.
    bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
                 (type == REG_SZ || type == REG_EXPAND_SZ) && size <= kMaxCommandBytes;
    if (found) {
        // One zero byte beyond size, so a stored string that lacks its own terminator still ends
        // inside the vector: 5 bytes "a.exe" give a 6-byte vector and a 5-character command.
        std::vector<char> text(size + 1, '\0');
        found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
                ERROR_SUCCESS;
        if (found)
            command.assign(text.data(), std::strlen(text.data()));
    }
    RegCloseKey(key);
    return found;
}

} // namespace ZtPlatform
