#pragma once

// The seam between the libraries and the operating system. Only code under
// src/platform/<os>/ includes operating-system headers; everything above calls these.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZtPlatform {

// Monotonic high-resolution counter in nanoseconds (the origin is arbitrary).
int64_t MonotonicNanoseconds();

// The same clock read cheaply, with a resolution of a few milliseconds: for ages measured
// in seconds on hot paths (a pooled block's idle time).
int64_t CoarseMonotonicNanoseconds();

// The local wall-clock time of day, for log stamps.
struct SZtLocalTimeOfDay
{
    int hour;
    int minute;
    int second;
};
SZtLocalTimeOfDay LocalTimeOfDay();

// Memory straight from the system, in whole pages, zero-filled: it goes back to the system
// when freed, whatever the C library's allocator keeps for later. For large blocks that
// come and go (received frames of megabytes). Null when none can be had; FreePages takes
// the same length that was allocated.
void* AllocatePages(size_t length);
void FreePages(void* pages, size_t length);

// Sleeps the calling thread.
void SleepMilliseconds(uint32_t milliseconds);

// Stop requests from the user or the system: SIGINT and SIGTERM; on Windows Ctrl+C,
// Ctrl+Break, closing the console window, log-off and shut-down, and the program's stop event
// (how StopChildProcess reaches a program that has no console). A program calls
// CatchStopRequests once, before it starts any thread (so that no other thread is
// interrupted by them), and WaitForStopRequest returns when one has arrived. Windows ends a
// process as soon as its handler for closing the console, log-off or shut-down returns: that
// handler holds on (up to 4 s; the system ends the process 5 s after the event) until the
// program has finished its stop and ended. Should the
// stop event be impossible to make, a stop request ends the program at once, as it would
// without a handler.
void CatchStopRequests();
void WaitForStopRequest();

// The value of an environment variable of this process, "" when it is unset (UTF-8, like
// every path the seam takes).
std::string EnvironmentVariable(const char* name);

// Makes the console show the program's UTF-8 output as text (Windows consoles read output in
// the console's code page); nothing to do elsewhere. For programs that print to a console.
// The console is the shell's too: its code page is set back when the program exits, and
// when Ctrl+C, Ctrl+Break or closing the console ends it. Later calls do nothing.
void UseUtf8Console();

// Full path of the running executable (not of a library), or "" when unknown.
std::string ExecutablePath();

// Folder of the running executable without a trailing separator, or "".
std::string ExecutableDir();

// Loads a shared library. A bare file name is looked up in the executable's folder first,
// then in the folder of the library that contains this code (where the project's libraries
// are installed together), then through the normal library search. Returns null on failure.
void* LoadDynamicLibrary(const char* fileName);

// Looks up an exported symbol; null when missing.
void* FindDynamicSymbol(void* library, const char* name);

void UnloadDynamicLibrary(void* library);

// True when the library at path is loaded in this process (the call loads nothing).
bool IsDynamicLibraryLoaded(const std::string& path);

// The platform's file name of a library given by its base name ("ZtRobotLog" ->
// "libZtRobotLog.so").
std::string DynamicLibraryFileName(const char* baseName);

} // namespace ZtPlatform
