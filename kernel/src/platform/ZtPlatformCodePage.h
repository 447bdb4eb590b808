#pragma once

// Code-page conversions. The "system ANSI" and "OEM" code pages are GBK (936): the
// texts these functions exist for come from Chinese Windows systems. Thread-safe.

#include <string>

namespace ZtPlatform {

// Whole NUL-terminated input; characters the target cannot show, and input bytes that are
// not valid in the source code page, become '?'.
std::string AnsiToUtf8(const char* text);
std::string Utf8ToAnsi(const char* text);
std::string WideToOem(const wchar_t* text);

} // namespace ZtPlatform
