/*
 * Keeps registry-style values in one text file under the user's config folder, and keeps autostart
 * entries as .desktop files there. RegistryRead loads the whole store and scans it without the
 * lock. RegistryWrite takes a lock file, reloads the store, replaces or appends the matching
 * record and rewrites the file atomically. Keys and value names match without regard to case.
 */
#include "TextLines.h"
#include "ZtPlatformFiles.h"
#include "ZtPlatformRegistry.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace ZtPlatform {

namespace {

// One value per line: key path, value name, kind and data, separated by tabs. Text fields
// are percent-escaped, data is hex, so any byte survives a round trip.
constexpr char kStoreFolder[] = "/VaRARavov";
constexpr char kStoreFile[] = "/Registry";
constexpr char kLockSuffix[] = ".lock";
// Far above what settings take; a store file larger than this is not read.
constexpr uint64_t kMaxStoreBytes = 64ull * 1024 * 1024;

// Position k is the name written for kind value k, and LoadStore turns the name back into k.
const char* const kKindNames[] = {"binary", "text", "number32", "number64"};

struct Record
{
    std::string key;
    std::string name;
    RegistryKind kind;
    std::string data;
};

std::string StorePath()
{
    const std::string config = UserConfigDir();
    // Empty when no config folder is known; every caller then fails or reports NoKey.
    return config.empty() ? std::string() : config + kStoreFolder + kStoreFile;
}

std::string Escape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and '%' itself become %XX, so tabs and newlines in a key or name
        // cannot split fields or lines; a tab (0x09) is written %09. Other bytes stay as they are.
        if (byte < 0x20 || byte == '%' || byte == 0x7F) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    // Accepts both cases, so Escape's uppercase and ToHex's lowercase digits both parse.
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two hex digits after it: "a%4" fails because i + 2 reaches the end, while
        // "%41" gives 'A'.
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
            return false;
        out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return true;
}

// Two lowercase digits per byte, high nibble first: bytes 0x0A 0xFF give "0aff". Empty data gives
// an empty field.
std::string ToHex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

bool FromHex(const std::string& hex, std::string& bytes)
{
    // An odd count cannot be whole bytes; the half-filled output is left as it is on any failure.
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Compared byte by byte through std::tolower, so only letters that tolower maps fold
        // together.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Lines that do not parse are skipped: a damaged line costs that value, not the store.
// False only when the store is there but cannot be read whole; a missing store is empty.
bool LoadStore(const std::string& path, std::vector<Record>& records)
{
    records.clear();
    std::string content;
    const FileReadResult read = ReadWholeFileIfPresent(path, kMaxStoreBytes, content);
    if (read != FileReadResult::Read)
        return read == FileReadResult::Missing;
    // Exactly three tabs give count 4. With fewer tabs, count ends at the number of fields found;
    // text after a fourth tab is not read.
    for (const std::string& line : SplitLines(content)) {
        std::string fields[4];
        size_t from = 0;
        int count = 0;
        for (; count < 4; ++count) {
            const size_t tab = line.find('\t', from);
            fields[count] = line.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
            if (tab == std::string::npos) {
                ++count;
                break;
            }
            from = tab + 1;
        }
        Record record;
        int kind = -1;
        // Kind names must match exactly, unlike keys and value names.
        for (int k = 0; k < 4; ++k) {
            if (fields[2] == kKindNames[k])
                kind = k;
        }
        // Only this line is dropped. A later RegistryWrite saves only the parsed records, so the
        // line is then gone from the file.
        if (count != 4 || kind < 0 || !Unescape(fields[0], record.key) || !Unescape(fields[1], record.name) ||
            !FromHex(fields[3], record.data))
            continue;
        record.kind = static_cast<RegistryKind>(kind);
        records.push_back(record);
    }
    return true;
}

std::string SaveText(const std::vector<Record>& records)
{
    std::string text;
    for (const Record& record : records) {
        text += Escape(record.key) + '\t' + Escape(record.name) + '\t' +
                kKindNames[static_cast<int>(record.kind)] + '\t' + ToHex(record.data) + '\n';
    }
    return text;
}

// A desktop file's name comes from the entry name: no separators, no "." or "..".
std::string AutoStartPath(const char* name)
{
    // The name must be a single file name, so the entry stays inside the autostart folder.
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return std::string();
    const std::string config = UserConfigDir();
    // A config folder "/home/u/.config" and the name "tool" give
    // "/home/u/.config/autostart/tool.desktop".
    return config.empty() ? std::string() : config + "/autostart/" + name + ".desktop";
}

constexpr char kExecPrefix[] = "Exec=";
constexpr uint64_t kMaxDesktopFileBytes = 64 * 1024;

} // namespace

RegistryReadResult RegistryRead(const std::string& keyPath, const char* name, RegistryKind kind, void* data,
                                uint32_t capacity)
{
    const std::string path = StorePath();
    if (path.empty() || name == nullptr)
        return RegistryReadResult::NoKey;
    bool keyFound = false;
    std::vector<Record> records;
    // The result is ignored: an unreadable store loads as empty, so the read reports NoKey.
    LoadStore(path, records);
    for (const Record& record : records) {
        if (!EqualsNoCase(record.key, keyPath))
            continue;
        // A key counts as found once any record has it, so a missing name under an existing key
        // gives NoValue instead of NoKey.
        keyFound = true;
        if (!EqualsNoCase(record.name, name))
            continue;
        if (record.kind != kind)
            return RegistryReadResult::WrongKind;
        // capacity must hold the whole value, and data may be null only for an empty value.
        // Nothing is copied unless the result is Ok.
        if (record.data.size() > capacity || (data == nullptr && !record.data.empty()))
            return RegistryReadResult::TooLarge;
        if (!record.data.empty())
            std::memcpy(data, record.data.data(), record.data.size());
        return RegistryReadResult::Ok;
    }
    return keyFound ? RegistryReadResult::NoValue : RegistryReadResult::NoKey;
}

bool RegistryWrite(const std::string& keyPath, const char* name, RegistryKind kind, const void* data,
                   uint32_t size)
{
    const std::string path = StorePath();
    if (path.empty() || name == nullptr || (data == nullptr && size > 0))
        return false;
    // The store's folder is made with mode 0700 before the lock file beside the store is created.
    if (!MakeDirectories(path.substr(0, path.rfind('/')), 0700))
        return false;
    const FileLock lock(path + kLockSuffix);
    // The load, change and rewrite below run only once the lock file is held, so two writers do
    // not each drop the other's value.
    if (!lock.IsLocked())
        return false;
    // An unreadable store would be replaced by one holding only this value.
    std::vector<Record> records;
    if (!LoadStore(path, records))
        return false;
    const std::string bytes(static_cast<const char*>(data), size);
    bool replaced = false;
    for (Record& record : records) {
        // The first record that matches is updated in place and keeps the spelling of its key and
        // name as first written.
        if (EqualsNoCase(record.key, keyPath) && EqualsNoCase(record.name, name)) {
            record.kind = kind;
            record.data = bytes;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        records.push_back(Record{keyPath, name, kind, bytes});
    // The whole store is rewritten as one file with mode 0600.
    return ReplaceFileAtomically(path, SaveText(records), 0600);
}

bool WriteAutoStart(const char* name, const char* command)
{
    const std::string path = AutoStartPath(name);
    // A line break would add lines of the caller's choosing to the desktop file.
    if (path.empty() || command == nullptr || std::strpbrk(command, "\r\n") != nullptr ||
        std::strpbrk(name, "\r\n") != nullptr)
        return false;
    if (!MakeDirectories(path.substr(0, path.rfind('/')), 0700))
        return false;
    // The name "Tool" with the command "/usr/bin/tool -x" gives lines Name=Tool and
    // Exec=/usr/bin/tool -x.
    const std::string content = std::string("[Desktop Entry]\nType=Application\nName=") + name + "\n" +
                                kExecPrefix + command + "\nX-GNOME-Autostart-enabled=true\n";
    return ReplaceFileAtomically(path, content, 0600);
}

bool RemoveAutoStart(const char* name)
{
    const std::string path = AutoStartPath(name);
    // False when the name is invalid or the file cannot be removed, including when it does not
    // exist.
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool ReadAutoStart(const char* name, std::string& command)
{
    const std::string path = AutoStartPath(name);
    std::string content;
    if (path.empty() || !ReadWholeFile(path, kMaxDesktopFileBytes, content))
        return false;
    for (const std::string& line : SplitLines(content)) {
        // The first line that starts with Exec= wins, and the rest of that line, spaces included,
        // is the command.
        if (line.compare(0, sizeof(kExecPrefix) - 1, kExecPrefix) == 0) {
            command = line.substr(sizeof(kExecPrefix) - 1);
            return true;
        }
    }
    return false;
}

} // namespace ZtPlatform
