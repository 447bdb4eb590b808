#pragma once

// A program run as a child process for tests and benchmarks: its standard output is read
// line by line, and it is asked to stop as a user would (SIGTERM; on Windows its stop event),
// also on destruction. Built on the kernel's platform seam: the program that includes this
// links ZtRobotPlatform (through the kernel's objects or the link library).

#include "ZtPlatformProcess.h"

#include <fstream>
#include <string>
#include <vector>

namespace ZtRobotTestSupport {

class CZtChildProcess
{
  public:
    // How long a program may take to end once asked to.
    static constexpr uint32_t kStopWaitMs = 10000;

    CZtChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        ZtPlatform::StartChildProcess(program, arguments, &m_child);
    }
    ~CZtChildProcess() { Terminate(); }
    CZtChildProcess(const CZtChildProcess&) = delete;
    CZtChildProcess& operator=(const CZtChildProcess&) = delete;

    bool Started() const { return m_child.id != 0; }
    // The system's process id (0 when it was not started).
    uint32_t Id() const { return m_child.id; }

    // The next line the program printed, its line end included (empty at its end). Carriage
    // returns are dropped, so a line reads the same from a Windows program.
    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        while (line.size() < 4096 && ZtPlatform::ReadChildOutput(m_child, &c, 1) == 1) {
            if (c == '\r')
                continue;
            line += c;
            if (c == '\n')
                break;
        }
        return line;
    }

    // Everything the program prints from here to the end of its output.
    std::string RestOfOutput()
    {
        std::string all;
        for (std::string line = FirstLine(); !line.empty(); line = FirstLine())
            all += line;
        return all;
    }

    // Asks the program to stop; its exit code, or -1 (it had to be ended by force, was ended by
    // a signal, or was not running).
    int Terminate() { return ZtPlatform::StopChildProcess(&m_child, kStopWaitMs); }

    // Waits for the program to end by itself (ended by force after waitMs); as Terminate.
    int Wait(uint32_t waitMs) { return ZtPlatform::WaitChildProcess(&m_child, waitMs); }

  private:
    ZtPlatform::SZtChildProcess m_child;
};

// How often RunProgram tries to start a program.
constexpr int kStartAttempts = 3;

// Runs a program (arguments[0]) with the rest as its arguments, without a shell, to its end;
// its standard output and error go to outputFile when one is named, as they come (a test may
// watch the file while the program runs). The program's exit code,
// or -1 when it could not be run, ended through a signal or did not end within waitMs of
// closing its output. The environment is passed on, so a test tells a child what to do
// through SetEnv.
inline int RunProgram(const std::vector<std::string>& arguments,
                      const std::string& outputFile = std::string(), uint32_t waitMs = 120000)
{
    if (arguments.empty())
        return -1;
    // Emptied first: a program that could not be started leaves no earlier run's output.
    std::ofstream output;
    if (!outputFile.empty())
        output.open(outputFile, std::ios::binary | std::ios::trunc);
    ZtPlatform::SZtChildProcess child;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // A start can fail for a moment on a loaded machine (seen under Wine): tried a few times,
    // and said when it still fails.
    bool started = false;
    for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt)
        started = ZtPlatform::StartChildProcess(arguments[0], rest, &child, true);
    if (!started) {
        if (output.is_open())
            output << "could not start " << arguments[0] << "\n";
        return -1;
    }
    char chunk[4096];
    for (int got; (got = ZtPlatform::ReadChildOutput(child, chunk, sizeof(chunk))) > 0;)
        output.write(chunk, got).flush();
    return ZtPlatform::WaitChildProcess(&child, waitMs);
}

} // namespace ZtRobotTestSupport
