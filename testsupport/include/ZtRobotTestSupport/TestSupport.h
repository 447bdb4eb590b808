#pragma once

// What the test programs share: a temporary folder that cleans up after itself, the
// environment, local time, unique names (other programs: ChildProcess.h). Header-only, for
// tests only; production code goes through the kernel's platform seam instead.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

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

} // namespace ZtRobotTestSupport
