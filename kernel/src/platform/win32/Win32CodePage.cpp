#include "Win32Text.h"
#include "ZtPlatformCodePage.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace ZtPlatform {

namespace {

// The code page these texts come in, whatever the system's own ANSI code page is.
constexpr UINT kAnsiCodePage = 936;
constexpr UINT kOemCodePage = 936;
constexpr char kDefaultCharacter[] = "?";

// A character beyond the 16-bit range is two UTF-16 units, and the converter would give a
// default character for each; code page 936 has none of them, so each pair becomes one.
std::wstring OnePerCharacterBeyond16Bits(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(kDefaultCharacter[0]);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FromWide(UINT codePage, const std::wstring& wide)
{
    const std::wstring text = codePage == CP_UTF8 ? wide : OnePerCharacterBeyond16Bits(wide);
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    // UTF-8 takes no default character (and needs none: it shows every character).
    const char* fallback = codePage == CP_UTF8 ? nullptr : kDefaultCharacter;
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, fallback, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, &out[0], bytes, fallback, nullptr);
    return out;
}

// Input bytes the converter could not read came back as U+FFFD; they become the default
// character, as characters the target cannot show do.
std::wstring UnreadableToDefault(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == 0xFFFD)
            c = static_cast<wchar_t>(kDefaultCharacter[0]);
    }
    return text;
}

} // namespace

std::string AnsiToUtf8(const char* text)
{
    if (text == nullptr)
        return std::string();
    return FromWide(CP_UTF8, UnreadableToDefault(Win32::ToWide(kAnsiCodePage, text, std::strlen(text))));
}

std::string Utf8ToAnsi(const char* text)
{
    if (text == nullptr)
        return std::string();
    return FromWide(kAnsiCodePage, UnreadableToDefault(Win32::ToWide(CP_UTF8, text, std::strlen(text))));
}

std::string WideToOem(const wchar_t* text)
{
    if (text == nullptr)
        return std::string();
    return FromWide(kOemCodePage, std::wstring(text, std::wcslen(text)));
}

} // namespace ZtPlatform
