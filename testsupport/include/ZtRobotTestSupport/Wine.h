#pragma once

// Whether a Windows test program runs under Wine, which leaves out some of what Windows
// promises (the first-instance flag of named pipes, objects owned by another account, program
// paths over 260 characters): a test of such a promise says so and is skipped there, and
// only there. Always false on other systems.

#ifdef _WIN32
#include <windows.h>
#endif

namespace ZtRobotTestSupport {

inline bool RunningUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace ZtRobotTestSupport
