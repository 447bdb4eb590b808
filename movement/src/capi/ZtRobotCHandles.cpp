#include "capi/ZtRobotCHandles.h"

#include <utility>
#include <vector>

namespace ZtRobotCHandles {

namespace {

struct SEntry
{
    EKind kind;
    CZtRobotRef<IZtUnknown> object;
    std::unique_ptr<IOwned> owned;
};

std::mutex g_tableMutex;
std::unordered_map<uintptr_t, SEntry> g_table; // guarded by g_tableMutex
// Never reused while the process runs, so a handle from before a stop stays refused.
uintptr_t g_lastNumber = 0; // guarded by g_tableMutex

void* Insert(SEntry entry)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (g_lastNumber == UINTPTR_MAX)
        return nullptr;
    const uintptr_t number = ++g_lastNumber;
    g_table.emplace(number, std::move(entry));
    return reinterpret_cast<void*>(number);
}

} // namespace

void* Open(EKind kind, IZtUnknown* object)
{
    return Insert(SEntry{kind, CZtRobotRef<IZtUnknown>::Retain(object), nullptr});
}

void* OpenOwned(std::unique_ptr<IOwned> owned)
{
    return Insert(SEntry{EKind::Listener, nullptr, std::move(owned)});
}

CZtRobotRef<IZtUnknown> Find(void* handle, EKind kind)
{
    EKind found = kind;
    return FindEither(handle, kind, kind, &found);
}

CZtRobotRef<IZtUnknown> FindEither(void* handle, EKind first, EKind second, EKind* kindFound)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    const auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_table.end() || (it->second.kind != first && it->second.kind != second))
        return nullptr;
    *kindFound = it->second.kind;
    return it->second.object.Share();
}

bool Close(void* handle)
{
    SEntry closed{EKind::Factory, nullptr, nullptr};
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        const auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_table.end())
            return false;
        closed = std::move(it->second);
        g_table.erase(it);
    }
    // Released outside the lock: removing a listener waits for its report to finish, and
    // that report may call into the interface.
    return true;
}

void CloseAll()
{
    std::unordered_map<uintptr_t, SEntry> closed;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        closed.swap(g_table);
    }
    // Listeners first: they hold references to their limbs.
    for (auto& entry : closed)
        entry.second.owned.reset();
}

} // namespace ZtRobotCHandles
