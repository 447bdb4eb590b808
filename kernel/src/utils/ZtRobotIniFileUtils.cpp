/*
 * Reads and writes settings in INI-style files through the platform profile functions, addressing
 * each value by one key of the form section/entry. Split cuts the key into its section and entry.
 * When a key cannot be split, the readers return the caller's default. Every writer goes through
 * Write, which returns 0 on success and -1 for a bad key, a null file or value, a forbidden
 * character, or a failed platform write. Booleans and shorts are read as ints; floats are parsed
 * from the text value.
 */
#include <ZtRobotKernel/ZtRobotIniFileUtils.h>

#include "ZtPlatformProfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZtRobotIniFileUtils {

namespace {

// Values read as text are cut to fit this buffer, terminator included.
constexpr uint32 kValueBufferSize = 256;

struct SplitKey
{
    std::string section;
    std::string entry;
};

// The first '/' separates; the first '\' only when there is no '/'. Usable with at least
// one character after the separator.
bool Split(const char* key, SplitKey& out)
{
    if (key == nullptr)
        return false;
    const char* separator = std::strchr(key, '/');
    if (separator == nullptr)
        separator = std::strchr(key, '\\');
    // For example, "Motor/Speed" gives section "Motor" and entry "Speed". "a\b/c" gives section
    // "a\b" and entry "c", because a '/' is searched first. "Motor/" is rejected, while "/x"
    // passes with an empty section.
    if (separator == nullptr || separator[1] == '\0')
        return false;
    out.section.assign(key, static_cast<size_t>(separator - key));
    out.entry.assign(separator + 1);
    return true;
}

int Write(const char* key, const char* file, const char* value)
{
    SplitKey split;
    // A line break would add lines of the caller's choosing to the file.
    if (!Split(key, split) || file == nullptr || value == nullptr || std::strpbrk(value, "\r\n") != nullptr ||
        split.entry.find_first_of("\r\n=") != std::string::npos ||
        split.section.find_first_of("\r\n]") != std::string::npos)
        return -1;
    // Only reached when the section has no ']' and the entry has no '='. Either character would
    // end the section or entry name early when the file is read back.
    return ZtPlatform::WriteProfileString(split.section.c_str(), split.entry.c_str(), value, file) ? 0 : -1;
}

} // namespace

bool GetBoolValue(const char* key, const char* file, bool defaultValue)
{
    return GetIntValue(key, file, defaultValue ? 1 : 0) != 0;
}

int GetIntValue(const char* key, const char* file, int defaultValue)
{
    SplitKey split;
    if (!Split(key, split))
        return defaultValue;
    return ZtPlatform::GetProfileInt(split.section.c_str(), split.entry.c_str(), defaultValue, file);
}

int16 GetShortValue(const char* key, const char* file, int16 defaultValue)
{
    // The cast keeps the low 16 bits, so a stored 70000 comes back as 70000 - 65536 = 4464.
    return static_cast<int16>(GetIntValue(key, file, defaultValue));
}

float GetFloatValue(const char* key, const char* file, float defaultValue)
{
    const std::string text = GetStringValue(key, file, "");
    // A value that is missing or written empty gives the default. Text that is not a number parses
    // as 0, because strtod's end pointer is not checked.
    if (text.empty())
        return defaultValue;
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

std::string GetStringValue(const char* key, const char* file, const char* defaultValue)
{
    const char* fallback = defaultValue != nullptr ? defaultValue : "";
    SplitKey split;
    if (!Split(key, split))
        return fallback;
    char buffer[kValueBufferSize];
    ZtPlatform::GetProfileString(split.section.c_str(), split.entry.c_str(), fallback, buffer, sizeof(buffer),
                                 file);
    return buffer;
}

int SetBoolValue(const char* key, const char* file, bool value)
{
    return Write(key, file, value ? "1" : "0");
}

int SetIntValue(const char* key, const char* file, int value)
{
    char text[16];
    // 16 bytes hold any int; the longest, "-2147483648", is 11 characters plus the terminator.
    std::snprintf(text, sizeof(text), "%d", value);
    return Write(key, file, text);
}

int SetStringValue(const char* key, const char* file, const char* value)
{
    return Write(key, file, value);
}

} // namespace ZtRobotIniFileUtils
