#pragma once

// The current user's settings store and the user's auto-start entries. On Windows: the
// current user's registry hive and its Run key. Elsewhere: a file in the user's
// configuration folder, readable and writable by the user only, and desktop files in
// ~/.config/autostart. Key paths and value names are matched without regard to case.
// Safe from any thread and process: writes are serialised (by the registry itself, or a
// file lock and an atomic replace of the store), so readers need no lock.

#include <cstdint>
#include <string>

namespace ZtPlatform {

enum class RegistryKind
{
    Binary,
    Text,
    Number32,
    Number64,
};

enum class RegistryReadResult
{
    Ok,
    NoKey,
    NoValue,
    WrongKind, // stored as another kind; data untouched
    TooLarge,  // larger than the caller's buffer; data untouched
};

// Reads value name of keyPath (e.g. "SOFTWARE\Vendor\App") into data of capacity bytes.
RegistryReadResult RegistryRead(const std::string& keyPath, const char* name, RegistryKind kind, void* data,
                                uint32_t capacity);

// Stores size bytes as value name of keyPath, creating the key. False, changing nothing,
// when the values already stored cannot be read (they would be lost).
bool RegistryWrite(const std::string& keyPath, const char* name, RegistryKind kind, const void* data,
                   uint32_t size);

// Writes the auto-start entry name running command; false for a name that is not a plain
// file name or a command with a line break.
bool WriteAutoStart(const char* name, const char* command);

// Removes the auto-start entry name; false when there was none or it cannot be removed.
bool RemoveAutoStart(const char* name);

// The command of the auto-start entry name; false when there is none.
bool ReadAutoStart(const char* name, std::string& command);

} // namespace ZtPlatform
