#pragma once

// Named shared memory areas, readable and writable by the user only. A view is used from
// any thread; the functions keep no state.

#include <cstdint>

namespace ZtPlatform {

struct SharedMemoryView
{
    uint8_t* address = nullptr;
    uint32_t size = 0;
    bool ownsName = false; // this view created the area and removes its name on close
    char name[256] = {};
};

enum class SharedMemoryResult
{
    Ok,
    BadName,  // empty, too long or containing '/'
    NoArea,   // cannot be created or opened (see the error code)
    TooSmall, // an existing area is smaller than the wanted size
    MapFailed,
};

// create: makes the area (or opens it when it exists); otherwise opens an existing one.
// On failure *errorCode receives the system's error number.
SharedMemoryResult OpenSharedMemory(const char* name, uint32_t size, bool create, SharedMemoryView& out,
                                    int* errorCode);

// Unmaps the view and, when it created the area, removes the name.
void CloseSharedMemory(SharedMemoryView& view);

} // namespace ZtPlatform
