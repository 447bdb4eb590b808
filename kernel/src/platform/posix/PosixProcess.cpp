/*
 * Starts a child program with posix_spawn, sending its standard output, and optionally its
 * standard error, into a pipe whose read end the caller keeps. ReadChildOutput reads that pipe.
 * WaitChildProcess or StopChildProcess then ends the child, reaps it, closes the pipe and resets
 * the SZtChildProcess.
 */
#include "ZtPlatform.h"
#include "ZtPlatformProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace ZtPlatform {

bool StartChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                       SZtChildProcess* child, bool errorsToOutput)
{
    *child = SZtChildProcess();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (errorsToOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> all(1, program);
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings held by all, so all must stay unchanged until posix_spawn has
    // returned.
    for (std::string& argument : all)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes program as a path without a PATH search, and the child gets this process's
    // environment.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once, so a read sees end of stream once the child's copies
    // are closed.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    child->process = pid;
    child->output = pipeFds[0];
    child->id = static_cast<uint32_t>(pid);
    return true;
}

int ReadChildOutput(const SZtChildProcess& child, void* buffer, uint32_t size)
{
    if (child.output < 0)
        return -1;
    for (;;) {
        const ssize_t got = read(static_cast<int>(child.output), buffer, size);
        // Returns the byte count, 0 at end of stream, or -1 on an error; an interrupted read is
        // retried.
        if (got >= 0 || errno != EINTR)
            return static_cast<int>(got);
    }
}

namespace {

// The child's exit code once it has ended within timeoutMs (-1 for a signal), or -2.
int ReapWithin(pid_t pid, uint32_t timeoutMs)
{
    const int64_t deadline = MonotonicNanoseconds() + static_cast<int64_t>(timeoutMs) * 1000000;
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (reaped < 0 && errno != EINTR)
            return -1;
        if (MonotonicNanoseconds() >= deadline)
            return -2;
        SleepMilliseconds(5);
    }
}

// Waits up to waitMs for the child to end by itself, then asks it to stop (SIGTERM) and waits up
// to stopMs, then kills it. Closes its output and leaves it invalid.
int EndChild(SZtChildProcess* child, uint32_t waitMs, uint32_t stopMs)
{
    if (child->process <= 0)
        return -1;
    const pid_t pid = static_cast<pid_t>(child->process);
    // StopChildProcess passes waitMs 0, so a running child gets SIGTERM after one poll.
    // WaitChildProcess waits timeoutMs, then up to timeoutMs more after SIGTERM.
    int code = ReapWithin(pid, waitMs);
    if (code == -2) {
        kill(pid, SIGTERM);
        code = ReapWithin(pid, stopMs);
    }
    if (code == -2) {
        // After SIGKILL the child is polled for up to 10 seconds and reported as -1, however it
        // ended.
        kill(pid, SIGKILL);
        ReapWithin(pid, 10000);
        code = -1;
    }
    if (child->output >= 0)
        close(static_cast<int>(child->output));
    *child = SZtChildProcess();
    return code;
}

} // namespace

int StopChildProcess(SZtChildProcess* child, uint32_t timeoutMs)
{
    return EndChild(child, 0, timeoutMs);
}

int WaitChildProcess(SZtChildProcess* child, uint32_t timeoutMs)
{
    return EndChild(child, timeoutMs, timeoutMs);
}

} // namespace ZtPlatform
