#include "Win32Text.h"
#include "ZtPlatformSharedMemory.h"

#include <windows.h>

#include <aclapi.h>

#include <cstring>
#include <string>

namespace ZtPlatform {

namespace {

// An existing mapping is joined only when this user owns it (the owner this process gives
// its objects) and nobody else is let in: a mapping made by someone else under our name
// could feed us their bytes.
bool IsPrivateToUser(HANDLE mapping)
{
    std::string userBuffer;
    std::string ownerBuffer;
    const PSID user = Win32::CurrentTokenSid(TokenUser, userBuffer);
    const PSID defaultOwner = Win32::CurrentTokenSid(TokenOwner, ownerBuffer);
    if (user == nullptr || defaultOwner == nullptr)
        return false;

    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(mapping, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list at all lets everyone in.
    bool private_ =
        owner != nullptr && (EqualSid(owner, user) || EqualSid(owner, defaultOwner)) && access != nullptr;
    for (DWORD i = 0; private_ && i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(access, i, &entry)) {
            private_ = false;
            break;
        }
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
            private_ = EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, user) != FALSE;
    }
    LocalFree(descriptor);
    return private_;
}

} // namespace

SharedMemoryResult OpenSharedMemory(const char* name, uint32_t size, bool create, SharedMemoryView& out,
                                    int* errorCode)
{
    int ignored = 0;
    int& error = errorCode != nullptr ? *errorCode : ignored;
    error = 0;
    // A backslash would reach into another object namespace ("Global\...").
    if (name == nullptr || *name == '\0' || std::strpbrk(name, "/\\") != nullptr ||
        std::strlen(name) >= sizeof(out.name))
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
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, size, name);
        created = mapping != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    } else {
        mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    }
    if (mapping == nullptr) {
        error = static_cast<int>(GetLastError());
        return SharedMemoryResult::NoArea;
    }
    if (!created && !IsPrivateToUser(mapping)) {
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
