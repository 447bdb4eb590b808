#include "Win32Text.h"

#include <sddl.h>

#include <mutex>

namespace ZtPlatform {
namespace Win32 {

std::string WideToUtf8(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes) - 1);
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    return ToWide(CP_UTF8, text.data(), text.size());
}

std::wstring WidePath(const std::string& path)
{
    // Below this a path (a folder's with room for a file name of 8.3) needs no prefix.
    constexpr size_t kPlainPathLimit = MAX_PATH - 12;
    std::wstring wide = Utf8ToWide(path);
    const bool prefixed = wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"//?/") == 0;
    if (prefixed) {
        for (wchar_t& c : wide)
            c = c == L'/' ? L'\\' : c;
        return wide;
    }
    if (wide.size() < kPlainPathLimit)
        return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    if (full.size() < kPlainPathLimit || full.compare(0, 4, L"\\\\.\\") == 0)
        return full;
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC" + full.substr(1);
    return L"\\\\?\\" + full;
}

std::wstring ToWide(UINT codePage, const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return std::wstring();
    const int inputLength = static_cast<int>(length);
    const int characters = MultiByteToWideChar(codePage, 0, text, inputLength, nullptr, 0);
    if (characters <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(characters), L'\0');
    MultiByteToWideChar(codePage, 0, text, inputLength, &out[0], characters);
    return out;
}

PSID CurrentTokenSid(TOKEN_INFORMATION_CLASS which, std::string& buffer)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD length = 0;
    GetTokenInformation(token, which, nullptr, 0, &length);
    buffer.assign(length, '\0');
    const bool read = length > 0 && GetTokenInformation(token, which, &buffer[0], length, &length);
    CloseHandle(token);
    if (!read)
        return nullptr;
    // Both records start with the identifier.
    return which == TokenOwner ? reinterpret_cast<TOKEN_OWNER*>(&buffer[0])->Owner
                               : reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid;
}

namespace {

// "O:<sid>D:P(A;;GA;;;<sid>)": owned by the user (not by a group the token may name as the
// default owner), and a protected access list with one entry, full access for the user. A
// client of a pipe checks that owner.
PSECURITY_DESCRIPTOR MakeUserOnlyDescriptor()
{
    std::string buffer;
    const PSID user = CurrentTokenSid(TokenUser, buffer);
    char* sidText = nullptr;
    if (user == nullptr || !ConvertSidToStringSidA(user, &sidText))
        return nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::string sddl = std::string("O:") + sidText + "D:P(A;;GA;;;" + sidText + ")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        descriptor = nullptr;
    LocalFree(sidText);
    return descriptor;
}

} // namespace

SECURITY_ATTRIBUTES* UserOnlySecurity()
{
    // Kept for the life of the process: every private object made from now on uses it.
    static SECURITY_ATTRIBUTES attributes;
    static SECURITY_ATTRIBUTES* result = nullptr;
    static std::once_flag built;
    std::call_once(built, [] {
        PSECURITY_DESCRIPTOR descriptor = MakeUserOnlyDescriptor();
        if (descriptor == nullptr)
            return;
        attributes.nLength = sizeof(attributes);
        attributes.lpSecurityDescriptor = descriptor;
        attributes.bInheritHandle = FALSE;
        result = &attributes;
    });
    return result;
}

} // namespace Win32
} // namespace ZtPlatform
