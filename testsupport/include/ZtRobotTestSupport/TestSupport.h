#pragma once

// What the test programs share: a temporary folder that cleans up after itself, the
// environment, local time, other programs run to their end. Header-only, for tests only;
// production code goes through the kernel's platform seam instead.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace ZtRobotTestSupport {

// A new, empty folder under the system's temporary folder, removed with everything in it
// when the object goes. Path() is empty if the folder could not be made.
class CZtTempDir
{
  public:
    explicit CZtTempDir(const std::string& prefix = "ztrobot-test")
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            return;
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(random() % 1000000000ULL));
            if (std::filesystem::create_directory(candidate, error)) {
                m_path = candidate.string();
                return;
            }
        }
    }
    ~CZtTempDir()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    CZtTempDir(const CZtTempDir&) = delete;
    CZtTempDir& operator=(const CZtTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const
    {
        return (std::filesystem::path(m_path) / name).string();
    }

  private:
    std::string m_path;
};

// Sets (or, with a null value, removes) one variable of this process's environment.
inline bool SetEnv(const char* name, const char* value)
{
#ifdef _WIN32
    return _putenv_s(name, value != nullptr ? value : "") == 0;
#else
    return value != nullptr ? setenv(name, value, 1) == 0 : unsetenv(name) == 0;
#endif
}

// Breaks a time into local calendar fields.
inline std::tm LocalTime(std::time_t when)
{
    std::tm fields{};
#ifdef _WIN32
    localtime_s(&fields, &when);
#else
    localtime_r(&when, &fields);
#endif
    return fields;
}

// A name no other test run on this machine uses at the same time (for named system objects).
inline std::string UniqueName(const std::string& prefix)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    return prefix + "-" + std::to_string(random() % 1000000000000ULL);
}

// One argument quoted for the system's shell, so spaces and quotes in it stay in it.
inline std::string QuoteArgument(const std::string& argument)
{
#ifdef _WIN32
    // The rules of the C runtime's argument parser: backslashes count only before a quote.
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
#else
    std::string quoted = "'";
    for (const char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// Runs a program (arguments[0]) with the rest as its arguments and waits for its end; its
// standard output and standard error go to outputFile when one is named. The program's exit code, or -1
// when it could not be run or did not end by itself. The environment is passed on, so a
// test can tell a child what to do through SetEnv.
inline int RunProgram(const std::vector<std::string>& arguments,
                      const std::string& outputFile = std::string())
{
    std::string command;
    for (const std::string& argument : arguments)
        command += QuoteArgument(argument) + " ";
    if (!outputFile.empty())
        command += "> " + QuoteArgument(outputFile) + " 2>&1";
#ifdef _WIN32
    // cmd.exe drops the first and the last quote of a line that starts with one.
    command = "\"" + command + "\"";
    return std::system(command.c_str());
#else
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

} // namespace ZtRobotTestSupport
