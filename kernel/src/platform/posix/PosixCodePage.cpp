/*
 * Converts text between UTF-8, GBK and wchar_t through iconv. Each public function measures its
 * NUL-terminated input and passes it to Convert with a rule for how many bytes make one input
 * character, which Convert uses to skip a unit it cannot convert after writing '?'.
 */
#include "ZtPlatformCodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace ZtPlatform {

namespace {

constexpr const char* kAnsiCodePage = "GBK";
constexpr const char* kOemCodePage = "GBK";
constexpr char kDefaultCharacter = '?';

// Bytes of the input character starting at text (at least 1).
typedef size_t (*CharacterLength)(const char* text, size_t left);

// GBK input: an unconvertible spot is skipped one byte at a time.
size_t SingleByte(const char*, size_t)
{
    return 1;
}

// Skips the lead byte plus only the continuation bytes actually present, so E4 followed by 'A'
// gives 1: 'A' is still converted.
size_t Utf8Sequence(const char* text, size_t left)
{
    const unsigned char lead = static_cast<unsigned char>(*text);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    size_t valid = 1;
    while (valid < length && valid < left && (static_cast<unsigned char>(text[valid]) & 0xC0) == 0x80)
        ++valid;
    return valid;
}

// One wchar_t, or only what is left when fewer bytes remain.
size_t WideCharacter(const char*, size_t left)
{
    return left < sizeof(wchar_t) ? left : sizeof(wchar_t);
}

// Converts inputLength bytes; a character the converter cannot take is replaced by the
// default character and skipped, so the output never stops short.
std::string Convert(const char* from, const char* to, const char* input, size_t inputLength,
                    CharacterLength characterLength)
{
    std::string output;
    if (input == nullptr || inputLength == 0)
        return output;
    iconv_t converter = iconv_open(to, from);
    // An encoding iconv does not know gives an empty string.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return output;
    char* in = const_cast<char*>(input);
    size_t inLeft = inputLength;
    char chunk[1024];
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof(chunk);
        // iconv advances in and out even when it fails, so the bytes converted so far are kept
        // before the error is examined.
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(chunk, sizeof(chunk) - outLeft);
        if (result != static_cast<size_t>(-1))
            continue;
        // The chunk is full, not an error: loop with a fresh chunk.
        if (errno == E2BIG)
            continue;
        // EILSEQ or a cut-off sequence at the end (EINVAL): replace one unit and go on.
        output += kDefaultCharacter;
        const size_t skip = characterLength(in, inLeft);
        in += skip;
        inLeft -= skip;
        // Resets the shift state so the skipped unit leaves no half-read state behind.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = chunk;
    size_t outLeft = sizeof(chunk);
    // Flushes any pending shift sequence into the output.
    iconv(converter, nullptr, nullptr, &out, &outLeft);
    output.append(chunk, sizeof(chunk) - outLeft);
    iconv_close(converter);
    return output;
}

} // namespace

std::string AnsiToUtf8(const char* text)
{
    return text == nullptr ? std::string()
                           : Convert(kAnsiCodePage, "UTF-8", text, std::strlen(text), SingleByte);
}

std::string Utf8ToAnsi(const char* text)
{
    return text == nullptr ? std::string()
                           : Convert("UTF-8", kAnsiCodePage, text, std::strlen(text), Utf8Sequence);
}

std::string WideToOem(const wchar_t* text)
{
    if (text == nullptr)
        return std::string();
    return Convert("WCHAR_T", kOemCodePage, reinterpret_cast<const char*>(text),
                   std::wcslen(text) * sizeof(wchar_t), WideCharacter);
}

} // namespace ZtPlatform
