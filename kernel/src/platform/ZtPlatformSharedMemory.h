#pragma once

// Named shared memory areas, readable and writable by the user only. A view is used from
// any thread; the functions keep no state of their own.
//
// Promises every side keeps:
// - Joining: an area that already exists under the name is joined only when it belongs to
//   this process's user and grants no access to anyone else (on Windows: to no one beyond
//   whom this user's objects made with default security let in, the system account and
//   the logon session); otherwise NoArea with an access error (POSIX EACCES, Windows
//   ERROR_ACCESS_DENIED).
// - Names: on Windows a name may start with the system's namespace prefix "Local\" or
//   "Global\" (how Windows programs name mappings); any other backslash is refused.
// - Lifetime of the name: the name stays openable while any view of the area is open in
//   any process, whoever created it; the close of the last view removes it, and a later
//   create makes a fresh, zero-filled area. Opening and closing race safely with each
//   other, across threads and processes. A process that ends without closing its views
//   gives them up. (POSIX only: when every holder ended so, the name stays with its bytes
//   until the next holder to join closes.)
// - The area holds exactly the caller's bytes (no header), as every peer sees them.
// - A view copied into a child process by fork() is not the child's: the child must not
//   close it (it would give back the parent's hold).

#include <cstdint>

namespace ZtPlatform {

struct SharedMemoryView
{
    uint8_t* address = nullptr; // the caller's bytes
    uint32_t size = 0;
    char name[256] = {};
    // The system's object behind the view while it is open: a file descriptor (POSIX) or
    // the mapping's HANDLE (Windows); -1 when closed.
    intptr_t handle = -1;
};

enum class SharedMemoryResult
{
    Ok,
    BadName,  // empty, too long or containing '/' (or, on Windows, '\\' past a namespace prefix)
    NoArea,   // cannot be created or opened, or refused (see the error code)
    TooSmall, // an existing area is smaller than the wanted size
    MapFailed,
};

// create: makes the area (or joins it when it exists); otherwise joins an existing one.
// On failure *errorCode receives the system's error number.
SharedMemoryResult OpenSharedMemory(const char* name, uint32_t size, bool create, SharedMemoryView& out,
                                    int* errorCode);

// Unmaps the view and gives up its hold on the name; the last holder removes the name.
void CloseSharedMemory(SharedMemoryView& view);

} // namespace ZtPlatform
