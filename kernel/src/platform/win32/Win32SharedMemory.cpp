#include "Win32Text.h"
#include "ZtPlatformSharedMemory.h"

#include <windows.h>

#include <aclapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace ZtPlatform {

namespace {

// The system's own object namespaces a name may start with: the session's ("Local\", the
// default) and the machine's ("Global\"). Windows programs name shared mappings so.
const char* const kNamespacePrefixes[] = {"Local\\", "Global\\"};

// A name is the caller's text after an optional namespace prefix: not empty, and without
// any other backslash (it would reach into another namespace) or slash (refused on every
// side alike).
bool IsGoodName(const char* name, size_t capacity)
{
    if (name == nullptr || std::strlen(name) >= capacity)
        return false;
    const char* own = name;
    for (const char* prefix : kNamespacePrefixes) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) == 0) {
            own = name + length;
            break;
        }
    }
    return *own != '\0' && std::strpbrk(own, "/\\") == nullptr;
}

// The identities this user's own objects let in when made with default security: those
// the token's default access list grants. A mapping another program of this user made
// without a descriptor of its own carries exactly that list.
bool DefaultGrantees(std::string& buffer, std::vector<PSID>& grantees)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD length = 0;
    GetTokenInformation(token, TokenDefaultDacl, nullptr, 0, &length);
    buffer.assign(length, '\0');
    const bool read = length > 0 && GetTokenInformation(token, TokenDefaultDacl, &buffer[0], length, &length);
    CloseHandle(token);
    if (!read)
        return false;
    const PACL list = reinterpret_cast<TOKEN_DEFAULT_DACL*>(&buffer[0])->DefaultDacl;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (GetAce(list, i, &entry) &&
            static_cast<const ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            grantees.push_back(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart);
    }
    return true;
}

bool IsAnyOf(PSID sid, const std::vector<PSID>& sids)
{
    for (PSID candidate : sids) {
        if (EqualSid(sid, candidate))
            return true;
    }
    return false;
}

// An existing mapping is joined only when this user owns it (the owner this process gives
// its objects) and lets in nobody this user's own objects would not: the user, and those
// the default access list of this user's objects grants (the system account, this logon
// session). A mapping made by someone else under our name, or opened to others, could
// feed us their bytes or read ours.
bool IsThisUsers(HANDLE mapping)
{
    std::string userBuffer;
    std::string ownerBuffer;
    std::string defaultBuffer;
    const PSID user = Win32::CurrentTokenSid(TokenUser, userBuffer);
    const PSID defaultOwner = Win32::CurrentTokenSid(TokenOwner, ownerBuffer);
    std::vector<PSID> admitted;
    if (user == nullptr || defaultOwner == nullptr || !DefaultGrantees(defaultBuffer, admitted))
        return false;
    admitted.push_back(user);
    admitted.push_back(defaultOwner);

    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(mapping, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list at all lets everyone in.
    bool ours =
        owner != nullptr && (EqualSid(owner, user) || EqualSid(owner, defaultOwner)) && access != nullptr;
    for (DWORD i = 0; ours && i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(access, i, &entry)) {
            ours = false;
            break;
        }
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
            ours = IsAnyOf(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, admitted);
    }
    LocalFree(descriptor);
    return ours;
}

} // namespace

SharedMemoryResult OpenSharedMemory(const char* name, uint32_t size, bool create, SharedMemoryView& out,
                                    int* errorCode)
{
    int ignored = 0;
    int& error = errorCode != nullptr ? *errorCode : ignored;
    error = 0;
    if (!IsGoodName(name, sizeof(out.name)))
        return SharedMemoryResult::BadName;
    if (size == 0) {
        error = ERROR_INVALID_PARAMETER;
        return SharedMemoryResult::NoArea;
    }

    HANDLE mapping = nullptr;
    bool created = false;
    if (create) {
        SECURITY_ATTRIBUTES* security = Win32::UserOnlySecurity();
        if (security == nullptr) {
            error = static_cast<int>(GetLastError());
            return SharedMemoryResult::NoArea;
        }
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, size,
                                     Win32::Utf8ToWide(name).c_str());
        created = mapping != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    } else {
        mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, Win32::Utf8ToWide(name).c_str());
    }
    if (mapping == nullptr) {
        error = static_cast<int>(GetLastError());
        return SharedMemoryResult::NoArea;
    }
    if (!created && !IsThisUsers(mapping)) {
        CloseHandle(mapping);
        error = ERROR_ACCESS_DENIED;
        return SharedMemoryResult::NoArea;
    }
    void* address = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (address == nullptr) {
        error = static_cast<int>(GetLastError());
        // A view of the whole area that works where the wanted size did not: the area is smaller.
        void* whole = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        CloseHandle(mapping);
        if (whole != nullptr) {
            UnmapViewOfFile(whole);
            return SharedMemoryResult::TooSmall;
        }
        return SharedMemoryResult::MapFailed;
    }
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(address, &region, sizeof(region)) == 0 || region.RegionSize < size) {
        UnmapViewOfFile(address);
        CloseHandle(mapping);
        return SharedMemoryResult::TooSmall;
    }
    out.address = static_cast<uint8_t*>(address);
    out.size = size;
    out.handle = reinterpret_cast<intptr_t>(mapping);
    std::memcpy(out.name, name, std::strlen(name) + 1);
    return SharedMemoryResult::Ok;
}

void CloseSharedMemory(SharedMemoryView& view)
{
    // The name lives as long as any process holds the mapping: closing our handle is all
    // there is to giving up our hold, and the last one removes the name.
    if (view.address != nullptr)
        UnmapViewOfFile(view.address);
    if (view.handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(view.handle));
    view = SharedMemoryView();
}

} // namespace ZtPlatform
