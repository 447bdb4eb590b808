#pragma once

// Programs started as child processes, for the tools and tests that run a program of the
// project beside themselves (the simulator, a peer process). The child's standard output is
// a pipe the parent reads; its standard input (and error, unless asked) are the parent's. Handles are
// pointer-sized values; one thread uses a child at a time.

#include <cstdint>
#include <string>
#include <vector>

namespace ZtPlatform {

struct SZtChildProcess
{
    intptr_t process = -1; // POSIX: the process id; Windows: the process handle
    intptr_t output = -1;  // read end of the child's standard output
    uint32_t id = 0;       // the system's process id
};

// Starts program (a path) with arguments; the environment is passed on. With errorsToOutput
// its standard error goes into the same pipe as its output. False, with child left invalid,
// when the program cannot be started.
bool StartChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                       SZtChildProcess* child, bool errorsToOutput = false);

// Reads up to size bytes the child wrote to its standard output, waiting for some; 0 at the
// end of its output, -1 on failure.
int ReadChildOutput(const SZtChildProcess& child, void* buffer, uint32_t size);

// Asks the child to stop the way a user or the system would (see CatchStopRequests), waits up
// to timeoutMs for its end, and ends it by force after that. The child's exit code, or -1
// when it had to be ended by force or ended through a signal. Closes the child's handles;
// calling it again gives -1.
int StopChildProcess(SZtChildProcess* child, uint32_t timeoutMs);

// Waits up to timeoutMs for the child to end by itself, then as StopChildProcess.
int WaitChildProcess(SZtChildProcess* child, uint32_t timeoutMs);

} // namespace ZtPlatform
