/*
 * Converts text between code pages through the platform helpers and turns byte arrays into spaced
 * hex or decimal text and back. Hex2String and Dec2String share JoinBytes and differ only in the
 * format they pass; String2Hex reverses the hex form, and SplitString cuts text at one separator
 * character.
 */
#include <ZtRobotKernel/ZtRobotStringUtils.h>

#include "ZtPlatformCodePage.h"

#include <cstdio>

namespace ZtRobotStringUtils {

std::string GbkToUtf8(const char* text)
{
    return ZtPlatform::AnsiToUtf8(text);
}

std::string UtfToGbk(const char* text)
{
    return ZtPlatform::Utf8ToAnsi(text);
}

std::string WStringToString(const wchar_t* text)
{
    return ZtPlatform::WideToOem(text);
}

namespace {

// Each byte through format (at most three digits), one space between bytes.
std::string JoinBytes(const uint8* bytes, uint32 count, const char* format)
{
    std::string text;
    if (bytes == nullptr || count == 0)
        return text;
    // Four characters per byte covers up to three digits plus the separating space.
    text.reserve(static_cast<size_t>(count) * 4);
    char digits[8];
    for (uint32 i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        // The format must print a single byte; for 0x0A and 0xFF, "%02x" gives "0a ff" and "%02d"
        // gives "10 255".
        const int written = std::snprintf(digits, sizeof(digits), format, bytes[i]);
        text.append(digits, static_cast<size_t>(written));
    }
    return text;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string Hex2String(const uint8* bytes, uint32 count)
{
    return JoinBytes(bytes, count, "%02x");
}

std::string Dec2String(const uint8* bytes, uint32 count)
{
    return JoinBytes(bytes, count, "%02d");
}

// Reads space-separated tokens of one or two hex digits, so "a 0F" gives 2 and the bytes 0x0A and
// 0x0F, while "123" or "0g" gives -1; a null out only counts, otherwise out needs room for every
// byte.
int String2Hex(const char* text, uint8* out)
{
    if (text == nullptr)
        return -1;
    int count = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return count;
        int value = 0;
        int digits = 0;
        for (; *p != '\0' && *p != ' '; ++p) {
            const int digit = HexDigitValue(*p);
            if (digit < 0 || ++digits > 2)
                return -1;
            value = value * 16 + digit;
        }
        if (out != nullptr)
            out[count] = static_cast<uint8>(value);
        ++count;
    }
}

// Empty pieces are dropped, so "a,,b" adds two pieces; pieces are appended, and the result is the
// total size of out, counting any entries it already held.
int SplitString(const char* text, char separator, std::vector<std::string>& out)
{
    if (text == nullptr)
        return -1;
    const char* pieceStart = text;
    for (const char* p = text;; ++p) {
        if (*p == separator || *p == '\0') {
            if (p > pieceStart)
                out.emplace_back(pieceStart, static_cast<size_t>(p - pieceStart));
            pieceStart = p + 1;
            if (*p == '\0')
                break;
        }
    }
    return static_cast<int>(out.size());
}

} // namespace ZtRobotStringUtils
