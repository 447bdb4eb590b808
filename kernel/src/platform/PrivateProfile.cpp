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

FileReadResult ReadLines(const char* fileName, std::vector<std::string>* lines)
{
    std::string content;
    const FileReadResult result = ReadWholeFileIfPresent(fileName, kMaxProfileBytes, content);
    if (result != FileReadResult::Read)
        return result;
    for (std::string& line : SplitLines(content)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lines->empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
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
    if (ReadLines(fileName, &lines) != FileReadResult::Read)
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

bool ReplaceFile(const char* fileName, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    // A new profile is an ordinary user file, readable by others as an editor would leave
    // it; an existing one keeps its own mode.
    return ReplaceFileAtomically(fileName, text, 0644);
}

} // namespace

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
    // A file that is there but cannot be read would come back holding only the new line.
    if (ReadLines(fileName, &lines) == FileReadResult::Failed)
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
        return ReplaceFile(fileName, lines);
    }

    if (header == lines.size()) {
        if (value == nullptr)
            return true;
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
        return ReplaceFile(fileName, lines);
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
    return ReplaceFile(fileName, lines);
}

} // namespace ZtPlatform
