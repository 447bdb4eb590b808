// The project's own INI reader and writer, the same on every system: the Windows
// private-profile functions rewrite the file in place (a reader can see half of it), look
// for a bare file name in the Windows folder, and keep a cache that can miss a change made
// within the same second.
#include "TextLines.h"
#include "ZtPlatformFiles.h"
#include "ZtPlatformProfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZtPlatform {

namespace {

// Serialises read-modify-write cycles of this process, so two threads writing the same
// file do not lose each other's keys. Readers need no lock: a file is only ever replaced
// whole by rename().
std::mutex g_profileWriteMutex;

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool EqualsNoCase(const std::string& left, const char* right)
{
    const size_t length = std::strlen(right);
    if (left.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(left[i])) !=
            std::tolower(static_cast<unsigned char>(right[i])))
            return false;
    }
    return true;
}

// Profiles are small text files; anything larger is not read as one (and so never
// rewritten from a part of it).
constexpr uint64_t kMaxProfileBytes = 16 * 1024 * 1024;

// How a profile's text is stored, so a rewrite keeps it: Notepad's "Unicode" is UTF-16 LE with
// a byte-order mark, and the system's own INI functions read it.
enum class TextForm
{
    Bytes,   // UTF-8 or the ANSI code page, without a mark: read and written as its bytes
    Utf8Bom, // UTF-8 after a byte-order mark
    Utf16Le,
    Utf16Be,
};

void AppendUtf8(uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 (after its mark) to UTF-8; false for an odd length or a lone surrogate.
bool Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian, std::string& out)
{
    if ((bytes.size() - start) % 2 != 0)
        return false;
    auto unit = [&](size_t at) {
        const uint32_t first = static_cast<unsigned char>(bytes[at]);
        const uint32_t second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    for (size_t at = start; at < bytes.size(); at += 2) {
        uint32_t code = unit(at);
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (at + 2 >= bytes.size())
                return false;
            const uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(code, out);
    }
    return true;
}

// UTF-8 (as written by this file's callers) to UTF-16; a byte that starts no sequence is
// taken as U+FFFD.
std::string Utf8ToUtf16(const std::string& text, bool bigEndian)
{
    std::string out;
    auto put = [&](uint32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        uint32_t code = 0xFFFD;
        if (length == 1) {
            code = lead;
        } else if (length > 1 && at + length <= text.size()) {
            code = lead & (0x7F >> length);
            for (size_t i = 1; i < length; ++i)
                code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        at += length == 0 || at + length > text.size() ? 1 : length;
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

// The text of a profile as the parser reads it (UTF-8, or the file's own bytes when it has no
// mark) and the form it was stored in; false when it cannot be decoded: broken UTF-16, or
// NUL bytes without a mark (UTF-16 whose mark was lost, or no text at all).
bool DecodeProfile(const std::string& content, std::string& text, TextForm& form)
{
    text.clear();
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        form = TextForm::Utf8Bom;
        text = content.substr(3);
    } else if (content.compare(0, 2, "\xFF\xFE") == 0) {
        form = TextForm::Utf16Le;
        return Utf16ToUtf8(content, 2, false, text) && text.find('\0') == std::string::npos;
    } else if (content.compare(0, 2, "\xFE\xFF") == 0) {
        form = TextForm::Utf16Be;
        return Utf16ToUtf8(content, 2, true, text) && text.find('\0') == std::string::npos;
    } else {
        form = TextForm::Bytes;
        text = content;
    }
    return text.find('\0') == std::string::npos;
}

std::string EncodeProfile(const std::string& text, TextForm form)
{
    switch (form) {
    case TextForm::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case TextForm::Utf16Le:
        return "\xFF\xFE" + Utf8ToUtf16(text, false);
    case TextForm::Utf16Be:
        return "\xFE\xFF" + Utf8ToUtf16(text, true);
    case TextForm::Bytes:
        break;
    }
    return text;
}

// A file that exists but cannot be read, or whose text cannot be decoded, is Failed.
FileReadResult ReadLines(const char* fileName, std::vector<std::string>* lines, TextForm* form)
{
    std::string content;
    FileReadResult result = ReadWholeFileIfPresent(fileName, kMaxProfileBytes, content);
    if (result != FileReadResult::Read)
        return result;
    std::string text;
    TextForm stored = TextForm::Bytes;
    if (!DecodeProfile(content, text, stored))
        return FileReadResult::Failed;
    if (form != nullptr)
        *form = stored;
    for (std::string& line : SplitLines(text)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines->push_back(std::move(line));
    }
    return result;
}

bool IsComment(const std::string& trimmed)
{
    return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// The section name of a "[name]" line, or false for any other line.
bool SectionOf(const std::string& line, std::string* name)
{
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return false;
    const size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    *name = Trim(trimmed.substr(1, close - 1));
    return true;
}

// Key and value of a "key=value" line, or false for any other line.
bool KeyValueOf(const std::string& line, std::string* key, std::string* value)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || IsComment(trimmed) || trimmed.front() == '[')
        return false;
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos)
        return false;
    *key = Trim(trimmed.substr(0, equals));
    *value = Trim(trimmed.substr(equals + 1));
    if (value->size() >= 2 && ((value->front() == '"' && value->back() == '"') ||
                               (value->front() == '\'' && value->back() == '\'')))
        *value = value->substr(1, value->size() - 2);
    return true;
}

bool FindValue(const char* section, const char* key, const char* fileName, std::string* value)
{
    if (section == nullptr || key == nullptr || fileName == nullptr)
        return false;
    std::vector<std::string> lines;
    if (ReadLines(fileName, &lines, nullptr) != FileReadResult::Read)
        return false;
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name;
        if (SectionOf(line, &name)) {
            inSection = EqualsNoCase(name, section);
            continue;
        }
        std::string lineKey;
        if (inSection && KeyValueOf(line, &lineKey, value) && EqualsNoCase(lineKey, key))
            return true;
    }
    return false;
}

bool ReplaceFile(const char* fileName, const std::vector<std::string>& lines, TextForm form)
{
    // Windows' own editors and INI functions write CR LF in UTF-16; LF elsewhere, as before.
    const bool wide = form == TextForm::Utf16Le || form == TextForm::Utf16Be;
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += wide ? "\r\n" : "\n";
    }
    text = EncodeProfile(text, form);
    // A new profile is an ordinary user file, readable by others as an editor would leave
    // it; an existing one keeps its own mode.
    return ReplaceFileAtomically(fileName, text, 0644);
}

} // namespace

FileReadResult CheckProfile(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return FileReadResult::Missing;
    std::vector<std::string> lines;
    return ReadLines(fileName, &lines, nullptr);
}

uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                          uint32_t size, const char* fileName)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::string value;
    if (!FindValue(section, key, fileName, &value))
        value = defaultValue != nullptr ? defaultValue : "";
    const uint32_t copied = value.size() < size - 1 ? static_cast<uint32_t>(value.size()) : size - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

int GetProfileInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    std::string value;
    if (!FindValue(section, key, fileName, &value))
        return defaultValue;
    const char* text = value.c_str();
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return defaultValue;
    // Accumulate in unsigned so an overlong number wraps instead of overflowing.
    uint32_t magnitude = 0;
    while (std::isdigit(static_cast<unsigned char>(*text)))
        magnitude = magnitude * 10u + static_cast<uint32_t>(*text++ - '0');
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (section == nullptr || fileName == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(g_profileWriteMutex);
    std::vector<std::string> lines;
    TextForm form = TextForm::Bytes;
    // A file that is there but cannot be read would come back holding only the new line.
    if (ReadLines(fileName, &lines, &form) == FileReadResult::Failed)
        return false;

    // Locate the section: its header line and the line after its last line.
    size_t header = lines.size();
    size_t end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (!SectionOf(lines[i], &name))
            continue;
        if (header != lines.size()) {
            end = i;
            break;
        }
        if (EqualsNoCase(name, section))
            header = i;
    }

    if (key == nullptr) {
        if (header == lines.size())
            return true;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
        return ReplaceFile(fileName, lines, form);
    }

    if (header == lines.size()) {
        if (value == nullptr)
            return true;
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
        return ReplaceFile(fileName, lines, form);
    }

    size_t keyLine = end;
    size_t lastContent = header;
    for (size_t i = header + 1; i < end; ++i) {
        std::string lineKey;
        std::string lineValue;
        if (!Trim(lines[i]).empty())
            lastContent = i;
        if (KeyValueOf(lines[i], &lineKey, &lineValue) && EqualsNoCase(lineKey, key)) {
            keyLine = i;
            break;
        }
    }
    if (keyLine != end) {
        if (value == nullptr)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(keyLine));
        else
            lines[keyLine] = std::string(key) + "=" + value;
    } else {
        if (value == nullptr)
            return true;
        // Behind the section's last non-blank line, so a blank separator line stays below it.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                     std::string(key) + "=" + value);
    }
    return ReplaceFile(fileName, lines, form);
}

} // namespace ZtPlatform
