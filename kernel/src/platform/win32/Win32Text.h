#pragma once

// Helpers shared by the Windows side of the seam: text between the kernel's 8-bit strings
// and the system's UTF-16, a security descriptor that lets only the current user in, and the
// name of a program's stop event.

#include <windows.h>

#include <string>

namespace ZtPlatform {
namespace Win32 {

// Paths and names cross the seam as UTF-8 and reach the system as UTF-16, so a folder named
// in any script is found whatever the system's ANSI code page is.
std::string WideToUtf8(const wchar_t* text);
std::wstring Utf8ToWide(const std::string& text);

// A UTF-8 path in the form the wide file functions take for any length: made absolute and
// given the "\\?\" prefix (which lifts the 260-character limit) once it is long. Either
// separator is read. An already prefixed path only has its separators made backslashes.
std::wstring WidePath(const std::string& path);

// The UTF-16 text of bytes in the code page codePage; characters that cannot be read become
// U+FFFD.
std::wstring ToWide(UINT codePage, const char* text, size_t length);

// A security identifier of this process's token, kept in buffer (which must outlive its
// use): TokenUser (the current user) or TokenOwner (the owner given to the objects the
// process makes, which may be a group of the user's). Null when it cannot be read.
PSID CurrentTokenSid(TOKEN_INFORMATION_CLASS which, std::string& buffer);

// Security attributes whose access list grants the current user (and nobody else) full
// access, for the objects the seam promises to keep private: pipes, file mappings, files.
// Built once per process; null when they cannot be built, and the caller then makes no
// object rather than one open to others.
SECURITY_ATTRIBUTES* UserOnlySecurity();

// The named event a program that catches stop requests also waits on, so that a parent can
// ask a program without a console to stop (console control events need a shared console).
inline std::string StopEventName(DWORD processId)
{
    return "Local\\ZtRobotStop-" + std::to_string(processId);
}

} // namespace Win32
} // namespace ZtPlatform
